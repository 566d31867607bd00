// The tutorial's endless animations (the orb's ring, the widget's bars) are declared in its
// CSS but moved on from here, a fifth of a second at a time. Left running, they make the
// engine draw a frame at every refresh of the display, and on a software drawing path each
// frame costs several milliseconds across the page, the engine's compositor and the shell:
// a fifth of a core for a slow pulse. Held and stepped by a timer, the page draws five
// frames a second and sleeps between them, and nothing is drawn at all while the window is
// hidden. The one-off entrances are left to run as they are.

/** How often the held animations move on: each step is a whole frame through the engine and
 * the shell, so this is what the pulses cost; five a second still reads as a slow pulse. */
export const PULSE_STEP_MS = 200;

let root: Element | null = null;
let epoch = 0;
let timer: ReturnType<typeof setInterval> | null = null;
let motion: MediaQueryList | null = null;
let held: Animation[] = [];

const endless = (a: Animation) => a.effect?.getTiming().iterations === Infinity && a.playState !== 'idle';

function stopTimer(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
}

/** Moves the held animations to the shared clock, one clock for all: the bars' delays stay what the CSS says. */
function step(): void {
  // On whole steps from the start, whatever the timer's lateness: the pulses' periods are
  // whole numbers of steps, so every cycle shows the same frames, their extremes among them.
  const now = Math.round((performance.now() - epoch) / PULSE_STEP_MS) * PULSE_STEP_MS;
  held = held.filter((a) => a.playState !== 'idle'); // a style change may have ended one
  for (const animation of held) animation.currentTime = now;
  if (held.length === 0) stopTimer();
}

/** Takes hold of what is on screen now: call after the content under the root changed. */
export function syncPulses(): void {
  if (!root || typeof root.getAnimations !== 'function') return;
  held = root.getAnimations({ subtree: true }).filter(endless);
  for (const animation of held) if (animation.playState !== 'paused') animation.pause();
  step();
  if (document.hidden || held.length === 0) stopTimer();
  else timer ??= setInterval(step, PULSE_STEP_MS);
}

/** Starts holding the endless animations under `element`, until releasePulses. */
export function holdPulses(element: Element): void {
  releasePulses();
  root = element;
  epoch = performance.now();
  document.addEventListener('visibilitychange', syncPulses);
  // Leaving reduced motion starts the animations again: they are taken at once.
  motion = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  motion?.addEventListener?.('change', syncPulses);
  syncPulses();
}

export function releasePulses(): void {
  stopTimer();
  held = [];
  document.removeEventListener('visibilitychange', syncPulses);
  motion?.removeEventListener?.('change', syncPulses);
  motion = null;
  root = null;
}
