// Drives the page's animation-frame loop by hand: frames run only when a test says so,
// at the times it chooses, and the clock the loop reads moves with them.
import { vi } from 'vitest';

export interface ManualFrames {
  /** Frames requested and not yet run. */
  pending(): number;
  /** Runs the requested frames `ms` after the previous one; returns how many ran. */
  frame(ms?: number): number;
  /** Runs frames of `ms` until none is requested (at most `limit`); returns how many ran. */
  runUntilIdle(ms?: number, limit?: number): number;
  /** The loop's clock, in ms. */
  now(): number;
}

export const FRAME_MS = 1000 / 60;

export function installManualFrames(): ManualFrames {
  let clock = 1000;
  let queue: FrameRequestCallback[] = [];
  let nextId = 1;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    queue.push(callback);
    return nextId++;
  });
  const frame = (ms = FRAME_MS) => {
    clock += ms;
    const run = queue;
    queue = [];
    for (const callback of run) callback(clock);
    return run.length;
  };
  return {
    pending: () => queue.length,
    frame,
    runUntilIdle(ms = FRAME_MS, limit = 2000) {
      let frames = 0;
      while (queue.length > 0 && frames < limit) frames += frame(ms);
      return frames;
    },
    now: () => clock,
  };
}
