// The page's level meters: one per capture source and the orb's bars. Heights are
// written straight to the elements (about 30 reports a second per source), never through
// React state. Smoothing is per report: a bar jumps up at once and falls off slowly.
// A height is drawn as a vertical scale of a full-height bar (`scaleY`), never as a
// height: a transform on a bar that is a layer of its own costs no layout and no repaint,
// where a height laid out the whole page, the growing transcript included, at every report.
// A write whose text equals the one last written is skipped: in silence or a steady level
// most of them change nothing. Under the reduced-motion preference the values still follow
// every report, but the bars are drawn only a few times a second.
import { METER_BAR_COUNT, ORB_BAR_COUNT } from '../constants';
import type { AudioLevel } from '../records';
import { prefersReducedMotion } from '../motion';

/** Least time between two drawings of one meter while the system asks for less motion. */
export const REDUCED_MOTION_DRAW_MS = 250;

/** Whether a meter drawn last at `drawnAt` may draw now; under reduced motion only a few times a second. */
function mayDraw(drawnAt: number, now: number): boolean {
  return !prefersReducedMotion() || now - drawnAt >= REDUCED_MOTION_DRAW_MS || now < drawnAt;
}

/** The transform that shows a bar at `percent` of its full height. */
export function barScale(percent: number): string {
  return `scaleY(${Number((percent / 100).toFixed(4))})`;
}

/** The bar height a transform written by this module stands for, in percent (for tests). */
export function barPercent(element: HTMLElement): number {
  const match = /scaleY\(([-\d.e]+)\)/.exec(element.style.transform);
  return match ? Number(match[1]) * 100 : NaN;
}

interface SourceMeter {
  bars: HTMLElement[];
  smoothed: number[];
  /** The transform last written to each bar. */
  written: string[];
  /** When the bars were last drawn (performance clock); -Infinity before the first. */
  drawnAt: number;
}

interface OrbMeter {
  root: HTMLElement;
  bars: HTMLElement[];
  smoothed: number[];
  written: string[];
  writtenLevel: string;
  drawnAt: number;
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
  const entry: SourceMeter = { bars, smoothed: bars.map(() => 0), written: bars.map(() => ''), drawnAt: -Infinity };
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
  orb = { root, bars, smoothed: bars.map(() => 0), written: bars.map(() => ''), writtenLevel: '', drawnAt: -Infinity };
  return () => {
    if (orb?.root === root) orb = null;
  };
}

const barValue = (bars: unknown[], index: number): number => {
  const v = Number(bars[index]);
  return Number.isFinite(v) ? v : 0;
};

function feedOrb(bars: unknown[], now: number): void {
  if (!orb) return;
  const m = orb.bars.length;
  const draw = mayDraw(orb.drawnAt, now);
  if (draw) orb.drawnAt = now;
  let peak = 0;
  for (let s = 0; s < m; s += 1) {
    const l = Math.min(1, Math.max(0, barValue(bars, Math.floor((s * bars.length) / m)))) ** 0.65;
    const old = orb.smoothed[s] ?? 0;
    const h = l > old ? l : old * 0.8;
    orb.smoothed[s] = h;
    peak = Math.max(peak, h);
    const height = (8 + h * 92).toFixed(1);
    if (draw && orb.written[s] !== height) {
      orb.written[s] = height;
      (orb.bars[s] as HTMLElement).style.transform = barScale(Number(height));
    }
  }
  if (!draw) return;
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
  const now = performance.now();
  feedOrb(bars, now);
  const meter = sources.get(level.source);
  if (!meter) return;
  const draw = mayDraw(meter.drawnAt, now);
  if (draw) meter.drawnAt = now;
  meter.bars.forEach((element, k) => {
    const v = barValue(bars, k);
    const old = meter.smoothed[k] ?? 0;
    const h = v > old ? v : old * 0.82;
    meter.smoothed[k] = h;
    const scale = barScale(Math.max(2, h * 100));
    if (draw && meter.written[k] !== scale) {
      meter.written[k] = scale;
      element.style.transform = scale;
    }
  });
}
