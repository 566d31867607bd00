// The page meters: bars jump up at once and fall off per report; the orb follows every source.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import {
  REDUCED_MOTION_DRAW_MS,
  applyAudioLevel,
  barPercent,
  clearLevelMeters,
  registerOrbMeter,
  registerSourceMeter,
  subscribeMeterSources,
} from './meters';

const bars = (n: number) => Array.from({ length: n }, () => document.createElement('span'));
/** The height each bar shows, in percent, rounded as far as the scale is written. */
const heights = (elements: HTMLElement[]) => elements.map((e) => Number(barPercent(e).toFixed(2)));

beforeEach(() => clearLevelMeters());
afterEach(() => vi.unstubAllGlobals());

it('a source meter rises at once and falls by 0.82 per lower report, never below 2 %', () => {
  const elements = bars(2);
  registerSourceMeter('mic', elements);
  applyAudioLevel({ source: 'mic', bars: [0.5, 'x'] });
  expect(heights(elements)).toEqual([50, 2]);
  // Drawn as a scale of the full-height bar: a transform costs no layout; the height stays untouched.
  expect(elements[0]!.style.transform).toBe('scaleY(0.5)');
  expect(elements[0]!.style.height).toBe('');
  applyAudioLevel({ source: 'mic', bars: [0.1, 0] });
  expect(heights(elements)[0]).toBe(41);
  applyAudioLevel({ source: 'system', bars: [1, 1] });
  expect(heights(elements)[0]).toBe(41);
});

it('the orb takes every source, sets its level and marks itself live; bad payloads are ignored', () => {
  const root = document.createElement('div');
  const orbBars = bars(2);
  const unregister = registerOrbMeter(root, orbBars);
  applyAudioLevel({ source: '', bars: [1] });
  applyAudioLevel({ source: 'mic', bars: 'loud' });
  expect(root.classList.contains('is-live')).toBe(false);
  applyAudioLevel({ source: 'system', bars: [1, 0, 0, 0] });
  expect(heights(orbBars)).toEqual([100, 8]);
  expect(root.style.getPropertyValue('--lf-orb-level')).toBe('1.000');
  expect(root.classList.contains('is-live')).toBe(true);
  unregister();
});

it('tells listeners the registered sources and clears them', () => {
  const seen: string[][] = [];
  const stop = subscribeMeterSources((labels) => seen.push(labels));
  const unregister = registerSourceMeter('mic', bars(1));
  clearLevelMeters();
  unregister();
  stop();
  expect(seen).toEqual([[], ['mic'], []]);
});

it('writes only what changed at the written precision, and writes again after a new registration', () => {
  const root = document.createElement('div');
  const orbBars = bars(2);
  const meterBars = bars(2);
  const observer = new MutationObserver(() => {});
  for (const el of [root, ...orbBars, ...meterBars]) observer.observe(el, { attributeFilter: ['style'] });
  const writes = (payload: unknown) => {
    applyAudioLevel(payload);
    return observer.takeRecords().map((r) => (r.target === root ? 'level' : orbBars.includes(r.target as HTMLElement) ? 'orb' : 'meter'));
  };
  let unregisterOrb = registerOrbMeter(root, orbBars);
  registerSourceMeter('mic', meterBars);

  expect(writes({ source: 'mic', bars: [1, 1] })).toEqual(['orb', 'orb', 'level', 'meter', 'meter']);
  // Silence long enough for every value to reach its floor; from then on nothing is written.
  for (let i = 0; i < 80; i += 1) writes({ source: 'mic', bars: [0, 0] });
  expect(writes({ source: 'mic', bars: [0, 0] })).toEqual([]);
  // A level too small to show at the written precision writes nothing either.
  expect(writes({ source: 'mic', bars: [1e-6, 0] })).toEqual([]);
  expect(heights(orbBars)).toEqual([8, 8]);
  expect(heights(meterBars)).toEqual([2, 2]);
  expect(root.style.getPropertyValue('--lf-orb-level')).toBe('0.000');

  // The screen removes the level when its bars go; a new registration writes it afresh.
  unregisterOrb();
  root.style.removeProperty('--lf-orb-level');
  unregisterOrb = registerOrbMeter(root, orbBars);
  writes({ source: 'mic', bars: [0, 0] });
  expect(root.style.getPropertyValue('--lf-orb-level')).toBe('0.000');
  unregisterOrb();
  observer.disconnect();
});

it('under reduced motion the bars are drawn a few times a second, their values still following every report', () => {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
  let now = 1000;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  const root = document.createElement('div');
  const orbBars = bars(1);
  const meterBars = bars(1);
  const unregisterOrb = registerOrbMeter(root, orbBars);
  registerSourceMeter('mic', meterBars);

  applyAudioLevel({ source: 'mic', bars: [1] });
  expect(heights(meterBars)).toEqual([100]);
  expect(heights(orbBars)).toEqual([100]);
  // Silence reported at thirty a second: nothing drawn until the next drawing is due…
  for (let i = 1; i * 33 < REDUCED_MOTION_DRAW_MS; i += 1) {
    now += 33;
    applyAudioLevel({ source: 'mic', bars: [0] });
  }
  expect(heights(meterBars)).toEqual([100]);
  expect(heights(orbBars)).toEqual([100]);
  // …and then it shows the value decayed by every report in between (eight so far, this one the ninth).
  now = 1000 + REDUCED_MOTION_DRAW_MS;
  applyAudioLevel({ source: 'mic', bars: [0] });
  expect(heights(meterBars)).toEqual([Number((100 * 0.82 ** 8).toFixed(2))]);
  expect(heights(orbBars)).toEqual([Number((8 + 92 * 0.8 ** 8).toFixed(1))]);
  unregisterOrb();
});
