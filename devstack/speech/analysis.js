// Measures the audio a listen session receives (16-bit little-endian mono PCM): its level
// and the frequency that dominates it, so that tests can tell a tone, silence and a
// wrong sample rate apart without listening.

export const SAMPLE_RATE = 16000;
const FULL_SCALE = 32768;
// Per-window results kept for one session: an hour of audio.
const MAX_WINDOWS = 3600;

/** In-place radix-2 FFT of `re` and `im`, whose length is a power of two. */
export function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i += 1) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const step = (-2 * Math.PI) / size;
    const half = size >> 1;
    for (let k = 0; k < half; k += 1) {
      const cos = Math.cos(step * k);
      const sin = Math.sin(step * k);
      for (let start = 0; start < n; start += size) {
        const a = start + k;
        const b = a + half;
        const tre = re[b] * cos - im[b] * sin;
        const tim = re[b] * sin + im[b] * cos;
        re[b] = re[a] - tre;
        im[b] = im[a] - tim;
        re[a] += tre;
        im[a] += tim;
      }
    }
  }
}

function nextPowerOfTwo(value) {
  let size = 1;
  while (size < value) size <<= 1;
  return size;
}

/**
 * The frequency with the most power in a spectrum of `fftSize` points, refined between
 * bins by a parabola through the peak and its neighbours. Null for silence.
 */
function peakFrequency(power, fftSize, sampleRate) {
  let peak = 1;
  for (let bin = 2; bin < power.length - 1; bin += 1) if (power[bin] > power[peak]) peak = bin;
  if (!(power[peak] > 1e-12)) return null;
  const left = Math.log(power[peak - 1] + 1e-12);
  const centre = Math.log(power[peak] + 1e-12);
  const right = Math.log(power[peak + 1] + 1e-12);
  const bend = left - 2 * centre + right;
  const offset = bend === 0 ? 0 : (0.5 * (left - right)) / bend;
  return ((peak + offset) * sampleRate) / fftSize;
}

/**
 * The strongest tones of a spectrum: local maxima within 30 dB of the strongest, at most
 * `count`, strongest first, each refined as peakFrequency does. Tells a mix of two tones
 * apart from either alone.
 */
export function spectralPeaks(power, fftSize, sampleRate, count = 4) {
  let top = 0;
  for (let bin = 2; bin < power.length - 1; bin += 1) top = Math.max(top, power[bin]);
  if (!(top > 1e-12)) return [];
  const found = [];
  for (let bin = 2; bin < power.length - 1; bin += 1) {
    const p = power[bin];
    if (p < top * 1e-3 || p < power[bin - 1] || p <= power[bin + 1]) continue;
    const left = Math.log(power[bin - 1] + 1e-12);
    const centre = Math.log(p + 1e-12);
    const right = Math.log(power[bin + 1] + 1e-12);
    const bend = left - 2 * centre + right;
    const offset = bend === 0 ? 0 : (0.5 * (left - right)) / bend;
    found.push({ hz: ((bin + offset) * sampleRate) / fftSize, power: p });
  }
  found.sort((a, b) => b.power - a.power);
  return found.slice(0, count).map((peak) => ({ hz: round(peak.hz, 1), db: round(10 * Math.log10(peak.power / top), 1) }));
}

export class AudioMeter {
  constructor({ sampleRate = SAMPLE_RATE, windowSeconds = 1 } = {}) {
    this.sampleRate = sampleRate;
    this.windowSize = Math.round(sampleRate * windowSeconds);
    this.fftSize = nextPowerOfTwo(this.windowSize);
    this.hann = Float64Array.from({ length: this.windowSize }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (this.windowSize - 1)));
    this.pending = new Float64Array(this.windowSize);
    this.pendingCount = 0;
    this.spectrum = new Float64Array(this.fftSize / 2 + 1);
    this.samples = 0;
    this.sumSquares = 0;
    this.windows = [];
    this.carry = null;
  }

  /** Adds one chunk of s16le bytes; a sample split across chunks is joined up. */
  push(bytes) {
    let data = bytes;
    if (this.carry !== null) {
      data = Buffer.concat([Buffer.from([this.carry]), bytes]);
      this.carry = null;
    }
    const whole = data.length - (data.length % 2);
    if (whole < data.length) this.carry = data[data.length - 1];
    for (let offset = 0; offset < whole; offset += 2) {
      const sample = data.readInt16LE(offset) / FULL_SCALE;
      this.sumSquares += sample * sample;
      this.samples += 1;
      this.pending[this.pendingCount] = sample;
      this.pendingCount += 1;
      if (this.pendingCount === this.windowSize) this.#closeWindow();
    }
  }

  get seconds() {
    return this.samples / this.sampleRate;
  }

  /** Root mean square over all samples, 0 (silence) to 1 (full scale). */
  get rms() {
    return this.samples === 0 ? 0 : Math.sqrt(this.sumSquares / this.samples);
  }

  /** The dominant frequency over the whole audio in Hz, or null for silence or no audio. */
  get dominantFrequency() {
    if (this.windows.length > 0) return peakFrequency(this.spectrum, this.fftSize, this.sampleRate);
    // Less than one window so far: look at what there is, when it is long enough to mean anything.
    if (this.pendingCount < this.windowSize / 4) return null;
    const { power } = this.#analyse(this.pending.subarray(0, this.pendingCount));
    return peakFrequency(power, this.fftSize, this.sampleRate);
  }

  /** The strongest tones over the whole audio so far (see spectralPeaks). */
  get peaks() {
    if (this.windows.length > 0) return spectralPeaks(this.spectrum, this.fftSize, this.sampleRate);
    if (this.pendingCount < this.windowSize / 4) return [];
    const { power } = this.#analyse(this.pending.subarray(0, this.pendingCount));
    return spectralPeaks(power, this.fftSize, this.sampleRate);
  }

  #analyse(samples) {
    const re = new Float64Array(this.fftSize);
    const im = new Float64Array(this.fftSize);
    let squares = 0;
    for (let i = 0; i < samples.length; i += 1) {
      squares += samples[i] * samples[i];
      re[i] = samples[i] * this.hann[i];
    }
    fft(re, im);
    const power = new Float64Array(this.fftSize / 2 + 1);
    for (let bin = 0; bin < power.length; bin += 1) power[bin] = re[bin] * re[bin] + im[bin] * im[bin];
    return { power, rms: Math.sqrt(squares / samples.length) };
  }

  #closeWindow() {
    const { power, rms } = this.#analyse(this.pending);
    for (let bin = 0; bin < power.length; bin += 1) this.spectrum[bin] += power[bin];
    if (this.windows.length < MAX_WINDOWS) {
      const hz = peakFrequency(power, this.fftSize, this.sampleRate);
      this.windows.push({
        start_s: (this.samples - this.windowSize) / this.sampleRate,
        rms: round(rms, 5),
        dominant_hz: hz === null ? null : round(hz, 1),
      });
    }
    this.pendingCount = 0;
  }
}

export function round(value, digits) {
  const factor = 10 ** digits;
  return Math.round(value * factor) / factor;
}

/** Level in dB relative to full scale; null for silence. */
export function dbfs(rms) {
  return rms > 0 ? round(20 * Math.log10(rms), 1) : null;
}
