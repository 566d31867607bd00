// The page's level meters: one per capture source and the orb's bars. Heights are
// written straight to the elements (about 30 reports a second per source), never through
// React state. Smoothing is per report: a bar jumps up at once and falls off slowly.
// A write whose text equals the one last written is skipped: each style write costs a
// style pass and a repaint, and in silence or a steady level most of them change nothing.
import { METER_BAR_COUNT, ORB_BAR_COUNT } from '../constants';
import type { AudioLevel } from '../records';

interface SourceMeter {
  bars: HTMLElement[];
  smoothed: number[];
  /** The height text last written to each bar. */
  written: string[];
}

interface OrbMeter {
  root: HTMLElement;
  bars: HTMLElement[];
  smoothed: number[];
  written: string[];
  writtenLevel: string;
}

const sources = new Map<string, SourceMeter>();
const listeners = new Set<(labels: string[]) => void>();
let orb: OrbMeter | null = null;

export { METER_BAR_COUNT, ORB_BAR_COUNT };

function tell(): void {
  const labels = [...sources.keys()];
  for (const listener of listeners) listener(labels);
}

export function registerSourceMeter(label: string, bars: HTMLElement[]): () => void {
  const entry = { bars, smoothed: bars.map(() => 0), written: bars.map(() => '') };
  sources.set(label, entry);
  tell();
  return () => {
    if (sources.get(label) === entry) {
      sources.delete(label);
      tell();
    }
  };
}

export function subscribeMeterSources(listener: (labels: string[]) => void): () => void {
  listeners.add(listener);
  listener([...sources.keys()]);
  return () => {
    listeners.delete(listener);
  };
}

export function clearLevelMeters(): void {
  sources.clear();
  tell();
}

export function registerOrbMeter(root: HTMLElement, bars: HTMLElement[]): () => void {
  orb = { root, bars, smoothed: bars.map(() => 0), written: bars.map(() => ''), writtenLevel: '' };
  return () => {
    if (orb?.root === root) orb = null;
  };
}

const barValue = (bars: unknown[], index: number): number => {
  const v = Number(bars[index]);
  return Number.isFinite(v) ? v : 0;
};

function feedOrb(bars: unknown[]): void {
  if (!orb) return;
  const m = orb.bars.length;
  let peak = 0;
  for (let s = 0; s < m; s += 1) {
    const l = Math.min(1, Math.max(0, barValue(bars, Math.floor((s * bars.length) / m)))) ** 0.65;
    const old = orb.smoothed[s] ?? 0;
    const h = l > old ? l : old * 0.8;
    orb.smoothed[s] = h;
    peak = Math.max(peak, h);
    const height = `${(8 + h * 92).toFixed(1)}%`;
    if (orb.written[s] !== height) {
      orb.written[s] = height;
      (orb.bars[s] as HTMLElement).style.height = height;
    }
  }
  const level = peak.toFixed(3);
  if (orb.writtenLevel !== level) {
    orb.writtenLevel = level;
    orb.root.style.setProperty('--lf-orb-level', level);
  }
  if (!orb.root.classList.contains('is-live')) orb.root.classList.add('is-live');
}

export function applyAudioLevel(payload: AudioLevel | unknown): void {
  const level = payload as { source?: unknown; bars?: unknown } | null;
  if (!level || typeof level.source !== 'string' || level.source === '' || !Array.isArray(level.bars)) return;
  const bars = level.bars as unknown[];
  feedOrb(bars);
  const meter = sources.get(level.source);
  if (!meter) return;
  meter.bars.forEach((element, k) => {
    const v = barValue(bars, k);
    const old = meter.smoothed[k] ?? 0;
    const h = v > old ? v : old * 0.82;
    meter.smoothed[k] = h;
    const height = `${Math.max(2, h * 100)}%`;
    if (meter.written[k] !== height) {
      meter.written[k] = height;
      element.style.height = height;
    }
  });
}
