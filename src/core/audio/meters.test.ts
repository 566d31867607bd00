// The page meters: bars jump up at once and fall off per report; the orb follows every source.
import { beforeEach, expect, it } from 'vitest';
import { applyAudioLevel, clearLevelMeters, registerOrbMeter, registerSourceMeter, subscribeMeterSources } from './meters';

const bars = (n: number) => Array.from({ length: n }, () => document.createElement('span'));

beforeEach(() => clearLevelMeters());

it('a source meter rises at once and falls by 0.82 per lower report, never below 2 %', () => {
  const elements = bars(2);
  registerSourceMeter('mic', elements);
  applyAudioLevel({ source: 'mic', bars: [0.5, 'x'] });
  expect(elements.map((e) => e.style.height)).toEqual(['50%', '2%']);
  applyAudioLevel({ source: 'mic', bars: [0.1, 0] });
  expect(elements[0]!.style.height).toBe(`${0.5 * 0.82 * 100}%`);
  applyAudioLevel({ source: 'system', bars: [1, 1] });
  expect(elements[0]!.style.height).toBe(`${0.5 * 0.82 * 100}%`);
});

it('the orb takes every source, sets its level and marks itself live; bad payloads are ignored', () => {
  const root = document.createElement('div');
  const orbBars = bars(2);
  const unregister = registerOrbMeter(root, orbBars);
  applyAudioLevel({ source: '', bars: [1] });
  applyAudioLevel({ source: 'mic', bars: 'loud' });
  expect(root.classList.contains('is-live')).toBe(false);
  applyAudioLevel({ source: 'system', bars: [1, 0, 0, 0] });
  expect(orbBars.map((e) => e.style.height)).toEqual(['100%', '8%']);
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
  expect(orbBars.map((e) => e.style.height)).toEqual(['8%', '8%']);
  expect(meterBars.map((e) => e.style.height)).toEqual(['2%', '2%']);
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
