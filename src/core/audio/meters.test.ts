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
