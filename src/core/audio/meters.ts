// The page's level meters: one per capture source and the orb's bars. Heights are
// written straight to the elements (about 30 reports a second per source), never through
// React state. Smoothing is per report: a bar jumps up at once and falls off slowly.
import { METER_BAR_COUNT, ORB_BAR_COUNT } from '../constants';
import type { AudioLevel } from '../records';

interface SourceMeter {
  bars: HTMLElement[];
  smoothed: number[];
}

interface OrbMeter {
  root: HTMLElement;
  bars: HTMLElement[];
  smoothed: number[];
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
  const entry = { bars, smoothed: bars.map(() => 0) };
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
  orb = { root, bars, smoothed: bars.map(() => 0) };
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
    (orb.bars[s] as HTMLElement).style.height = `${(8 + h * 92).toFixed(1)}%`;
  }
  orb.root.style.setProperty('--lf-orb-level', peak.toFixed(3));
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
    element.style.height = `${Math.max(2, h * 100)}%`;
  });
}
