// Spring motion for all three pages. A spring is a plain record stepped with
// semi-implicit Euler; animations are objects the page's one frame loop drives, so a
// screen full of springs still costs one animation-frame callback per frame.

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

/** True while the system asks for reduced motion; read at each call. */
export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
      ? window.matchMedia(REDUCED_MOTION_QUERY).matches
      : false;
  } catch {
    return false;
  }
}

// Read once: springs made while reduced motion was asked for at start never overshoot,
// even if the preference is switched off later in the session.
const reducedMotionAtLoad = prefersReducedMotion();

/** The element exists and has the Web Animations interface (exit animations need it). */
export function canAnimate(element: Element | null | undefined): element is Element {
  return !!element && typeof (element as Element & { animate?: unknown }).animate === 'function';
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

// ---- springs ---------------------------------------------------------------------------

export interface Spring {
  /** Current value. */
  x: number;
  /** Velocity. */
  v: number;
  /** Target. */
  t: number;
  /** Stiffness. */
  k: number;
  /** Damping. */
  c: number;
}

export interface SpringPreset {
  readonly stiffness: number;
  readonly damping: number;
}

const preset = (stiffness: number, damping: number): SpringPreset => Object.freeze({ stiffness, damping });

export const SPRING_PRESETS = Object.freeze({
  press: preset(500, 18),
  panel: preset(300, 23),
  panelExit: preset(600, 49),
  contents: preset(300, 24),
  thumb: preset(380, 26),
  highlightLead: preset(620, 36),
  highlightTrail: preset(200, 20),
});

export const DEFAULT_STIFFNESS = 400;
export const DEFAULT_DAMPING = 30;

function dampingFor(stiffness: number, damping: number): number {
  return reducedMotionAtLoad ? 2 * Math.sqrt(stiffness) : damping;
}

/** A spring at rest at `start`. */
export function createSpring(start: number, stiffness = DEFAULT_STIFFNESS, damping = DEFAULT_DAMPING): Spring {
  return { x: start, v: 0, t: start, k: stiffness, c: dampingFor(stiffness, damping) };
}

/** A spring at rest at `start` tuned by a preset. */
export function presetSpring(start: number, tuning: SpringPreset): Spring {
  return createSpring(start, tuning.stiffness, tuning.damping);
}

export function retuneSpring(spring: Spring, stiffness: number, damping: number): void {
  spring.k = stiffness;
  spring.c = dampingFor(stiffness, damping);
}

export function retunePreset(spring: Spring, tuning: SpringPreset): void {
  retuneSpring(spring, tuning.stiffness, tuning.damping);
}

/** One semi-implicit Euler step of `dt` seconds. */
export function stepSpring(spring: Spring, dt: number): void {
  const a = -spring.k * (spring.x - spring.t) - spring.c * spring.v;
  spring.v += a * dt;
  spring.x += spring.v * dt;
}

/** Puts the spring at rest at `value` (its target by default). */
export function snapSpring(spring: Spring, value = spring.t): void {
  spring.x = value;
  spring.t = value;
  spring.v = 0;
}

export function springAtRest(spring: Spring, epsilon = 0.001): boolean {
  return Math.abs(spring.x - spring.t) < epsilon && Math.abs(spring.v) < 10 * epsilon;
}

// Refreshed at every frame rather than per spring step: the media query costs more than
// the step itself.
let reducedThisFrame = false;

/**
 * How animations move their springs: a step, or under reduced motion a jump to the
 * target, so nothing slides or bounces for a user who asked for stillness.
 */
export function advanceSpring(spring: Spring, dt: number): void {
  if (reducedThisFrame) snapSpring(spring);
  else stepSpring(spring, dt);
}

// ---- the frame loop --------------------------------------------------------------------

export interface Animation {
  /** Advances by `dt` seconds. */
  frame(dt: number): void;
  /** Writes the current values to the page. */
  render(): void;
  /** True when the animation may leave the running set. */
  done(): boolean;
}

/** Longest time step: a stalled frame must not throw stiff springs off. */
export const MAX_FRAME_SECONDS = 1 / 30;
/** Sub-steps per frame, for the stability of the stiff presets. */
export const SUBSTEPS = 4;

const running = new Set<Animation>();
let frameScheduled = false;
let previousFrameTime = 0;

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

function canRequestFrames(): boolean {
  return typeof window !== 'undefined' && typeof window.requestAnimationFrame === 'function';
}

function requestFrame(): void {
  frameScheduled = true;
  window.requestAnimationFrame(onFrame);
}

function onFrame(time: number): void {
  frameScheduled = false;
  // The frame's time stamp may precede the moment the loop was started.
  const dt = clamp((time - previousFrameTime) / 1000, 0, MAX_FRAME_SECONDS);
  previousFrameTime = time;
  reducedThisFrame = prefersReducedMotion();
  for (const animation of [...running]) {
    if (!running.has(animation)) continue; // stopped by an earlier animation this frame
    try {
      for (let i = 0; i < SUBSTEPS; i += 1) animation.frame(dt / SUBSTEPS);
      animation.render();
      if (animation.done()) running.delete(animation);
    } catch (err) {
      // One broken animation must not freeze every other one on the page.
      running.delete(animation);
      console.error('animation failed:', err);
    }
  }
  if (running.size > 0) requestFrame();
}

/** Adds the animation to the running set; the loop starts when it is idle. */
export function startAnimation(animation: Animation): void {
  running.add(animation);
  if (frameScheduled || !canRequestFrames()) return;
  previousFrameTime = now();
  reducedThisFrame = prefersReducedMotion();
  requestFrame();
}

export function stopAnimation(animation: Animation): void {
  running.delete(animation);
}

export function isAnimationRunning(animation: Animation): boolean {
  return running.has(animation);
}

// ---- shared motion constants -----------------------------------------------------------

/** How far a pressed control shrinks; wide controls shrink less so the edge moves alike. */
export const PRESS_SCALE = Object.freeze({ normal: 0.965, wide: 0.985 });
export const PRESS_WIDE_MIN_PX = 280;

export const EXIT_EASING = 'cubic-bezier(0.3, 0, 1, 1)';
export const EXIT_DURATIONS = Object.freeze({ exitBackdrop: 110, exitPanel: 140, exitReduced: 80 });

/** A number with fixed decimals for a style value; non-finite values become 0. */
export function fixed(value: number, decimals: number): string {
  return (Number.isFinite(value) ? value : 0).toFixed(decimals);
}
