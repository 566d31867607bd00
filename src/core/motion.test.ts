import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installManualFrames, type ManualFrames } from '../test/frames';
import {
  advanceSpring,
  createSpring,
  MAX_FRAME_SECONDS,
  presetSpring,
  snapSpring,
  SPRING_PRESETS,
  springAtRest,
  startAnimation,
  stepSpring,
  stopAnimation,
  type Animation,
} from './motion';

function reducedMotion(on: boolean) {
  vi.stubGlobal(
    'matchMedia',
    vi.fn((query: string) => ({ matches: on && query.includes('reduce'), media: query })),
  );
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('springs', () => {
  it('steps with semi-implicit Euler: the new velocity moves the value', () => {
    const spring = createSpring(0);
    spring.t = 1;
    stepSpring(spring, 0.01);
    expect(spring.v).toBeCloseTo(4, 10); // a = 400 × 1
    expect(spring.x).toBeCloseTo(0.04, 10);
    stepSpring(spring, 0.01);
    expect(spring.v).toBeCloseTo(6.64, 10); // a = 400 × 0.96 − 30 × 4
    expect(spring.x).toBeCloseTo(0.1064, 10);
  });

  it('starts at rest and uses the defaults without a preset', () => {
    expect(createSpring(3)).toEqual({ x: 3, v: 0, t: 3, k: 400, c: 30 });
    expect(presetSpring(0, SPRING_PRESETS.press)).toMatchObject({ k: 500, c: 18 });
  });

  it('settles on its target and then counts as at rest', () => {
    const spring = presetSpring(0, SPRING_PRESETS.panel);
    spring.t = 120;
    let steps = 0;
    while (!springAtRest(spring) && steps < 10_000) {
      stepSpring(spring, 1 / 240);
      steps += 1;
    }
    expect(spring.x).toBeCloseTo(120, 2);
    expect(steps).toBeLessThan(600); // well within 2.5 s
  });

  it.each([
    [{ x: 1.0009, v: 0.0099, t: 1 }, 0.001, true],
    [{ x: 1.0011, v: 0, t: 1 }, 0.001, false],
    [{ x: 1, v: 0.011, t: 1 }, 0.001, false],
    [{ x: 100.4, v: 4, t: 100 }, 0.5, true],
  ])('at rest %o with epsilon %s: %s', (state, epsilon, rest) => {
    expect(springAtRest({ ...createSpring(0), ...state }, epsilon)).toBe(rest);
  });

  it('snaps to its target or to a given value, at rest', () => {
    const spring = createSpring(0);
    spring.t = 5;
    spring.v = 3;
    snapSpring(spring);
    expect(spring).toMatchObject({ x: 5, t: 5, v: 0 });
    snapSpring(spring, -2);
    expect(spring).toMatchObject({ x: -2, t: -2, v: 0 });
  });

  it('never overshoots when reduced motion was asked for as the page loaded', async () => {
    reducedMotion(true);
    vi.resetModules();
    const fresh = await import('./motion');
    const spring = fresh.presetSpring(0.965, fresh.SPRING_PRESETS.press);
    expect(spring.c).toBeCloseTo(2 * Math.sqrt(500), 10);
    fresh.retuneSpring(spring, 300, 5);
    expect(spring.c).toBeCloseTo(2 * Math.sqrt(300), 10);
    spring.t = 1;
    let highest = spring.x;
    for (let i = 0; i < 600; i += 1) {
      fresh.stepSpring(spring, 1 / 240);
      highest = Math.max(highest, spring.x);
    }
    expect(highest).toBeLessThanOrEqual(1);
  });
});

describe('the frame loop', () => {
  let frames: ManualFrames;

  beforeEach(() => {
    frames = installManualFrames();
  });

  afterEach(() => {
    frames.runUntilIdle();
  });

  function recorder(framesUntilDone: number) {
    const steps: number[] = [];
    let renders = 0;
    const animation: Animation = {
      frame: (dt) => steps.push(dt),
      render: () => {
        renders += 1;
      },
      done: () => renders >= framesUntilDone,
    };
    return { animation, steps, renders: () => renders };
  }

  it('drives every animation from one frame request, four sub-steps each', () => {
    const a = recorder(2);
    const b = recorder(3);
    startAnimation(a.animation);
    startAnimation(b.animation);
    expect(frames.pending()).toBe(1);

    frames.frame(20);
    expect(a.steps).toEqual([0.005, 0.005, 0.005, 0.005]);
    expect(b.renders()).toBe(1);
    expect(frames.pending()).toBe(1);

    expect(frames.runUntilIdle()).toBe(2);
    expect(a.renders()).toBe(2);
    expect(b.renders()).toBe(3);
    expect(frames.pending()).toBe(0);
  });

  it('caps the time step after a stalled frame', () => {
    const a = recorder(1);
    startAnimation(a.animation);
    frames.frame(900);
    expect(a.steps).toHaveLength(4);
    for (const dt of a.steps) expect(dt).toBeCloseTo(MAX_FRAME_SECONDS / 4, 12);
  });

  it('keeps the other animations running when one of them throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const broken: Animation = {
      frame: () => {
        throw new Error('boom');
      },
      render: () => undefined,
      done: () => false,
    };
    const healthy = recorder(3);
    startAnimation(broken);
    startAnimation(healthy.animation);
    frames.runUntilIdle();
    expect(healthy.renders()).toBe(3);
    expect(console.error).toHaveBeenCalledTimes(1);
  });

  it('forgets a stopped animation and goes idle', () => {
    const a = recorder(Number.POSITIVE_INFINITY);
    startAnimation(a.animation);
    frames.frame();
    stopAnimation(a.animation);
    expect(frames.frame()).toBe(1);
    expect(a.renders()).toBe(1);
    expect(frames.pending()).toBe(0);
  });

  it('makes springs jump to their target while reduced motion is asked for', () => {
    reducedMotion(true);
    const spring = createSpring(0);
    spring.t = 1;
    const animation: Animation = {
      frame: (dt) => advanceSpring(spring, dt),
      render: () => undefined,
      done: () => springAtRest(spring),
    };
    startAnimation(animation);
    expect(frames.runUntilIdle()).toBe(1);
    expect(spring.x).toBe(1);
  });
});
