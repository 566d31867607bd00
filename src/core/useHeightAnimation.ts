// Opens and closes a block by animating its height, with the contents fading and
// sliding in once the block is partly open so they never look squashed.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import {
  advanceSpring,
  clamp,
  fixed,
  prefersReducedMotion,
  presetSpring,
  retunePreset,
  snapSpring,
  SPRING_PRESETS,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from './motion';

/** How far the contents slide while they fade in. */
const CONTENTS_SLIDE_PX = 6;
/** The contents start to appear once the height has reached this share of its target. */
const CONTENTS_START = 0.35;

interface HeightState {
  height: Spring;
  contents: Spring;
  open: boolean;
  opening: boolean;
  reduced: boolean;
  running: boolean;
  started: boolean;
  animation: Animation;
  /** Clears the inline styles and leaves the block shown or hidden as `open` says. */
  finish(): void;
}

export interface HeightAnimationRefs<O extends HTMLElement, I extends HTMLElement> {
  /** The block whose height moves; the hook hides it while closed. */
  outer: RefObject<O>;
  /** The contents that fade in and out. */
  inner: RefObject<I>;
}

export function useHeightAnimation<O extends HTMLElement = HTMLDivElement, I extends HTMLElement = HTMLDivElement>(
  open: boolean,
): HeightAnimationRefs<O, I> {
  const outer = useRef<O>(null);
  const inner = useRef<I>(null);
  const stateRef = useRef<HeightState | null>(null);

  if (stateRef.current === null) {
    const height = presetSpring(0, SPRING_PRESETS.panel);
    const contents = presetSpring(0, SPRING_PRESETS.contents);
    const finish = () => {
      const state = stateRef.current;
      if (!state) return;
      const outerEl = outer.current;
      const innerEl = inner.current;
      if (outerEl) {
        outerEl.style.height = '';
        outerEl.style.overflow = '';
        outerEl.hidden = !state.open;
      }
      if (innerEl) {
        innerEl.style.opacity = '';
        innerEl.style.transform = '';
      }
      state.running = false;
    };
    const animation: Animation = {
      frame(dt) {
        advanceSpring(height, dt);
        if (stateRef.current?.opening && height.x >= CONTENTS_START * height.t) contents.t = 1;
        advanceSpring(contents, dt);
      },
      render() {
        const state = stateRef.current;
        if (!state?.running) return;
        if (animation.done()) {
          finish();
          return;
        }
        const outerEl = outer.current;
        if (outerEl) outerEl.style.height = `${fixed(Math.max(0, height.x), 2)}px`;
        const innerEl = inner.current;
        if (innerEl && !state.reduced) {
          const shown = clamp(contents.x, 0, 1);
          innerEl.style.opacity = fixed(shown, 3);
          innerEl.style.transform = `translateY(${fixed((1 - shown) * CONTENTS_SLIDE_PX, 2)}px)`;
        }
      },
      done() {
        return springAtRest(height, 0.5) && springAtRest(contents, 0.001);
      },
    };
    stateRef.current = {
      height,
      contents,
      open,
      opening: false,
      reduced: false,
      running: false,
      started: false,
      animation,
      finish,
    };
  }

  useLayoutEffect(() => {
    const state = stateRef.current as HeightState;
    const { height, contents, animation, finish } = state;
    if (!state.started) {
      state.started = true;
      state.open = open;
      snapSpring(height, 0);
      snapSpring(contents, open ? 1 : 0);
      finish();
      return;
    }
    const outerEl = outer.current;
    if (!outerEl || open === state.open) return;
    state.open = open;
    state.reduced = prefersReducedMotion();

    if (!state.running) {
      const current = outerEl.hidden ? 0 : outerEl.getBoundingClientRect().height;
      snapSpring(height, current);
      snapSpring(contents, current > 0 ? 1 : 0);
    }

    if (open) {
      state.opening = true;
      outerEl.hidden = false;
      outerEl.style.height = `${fixed(Math.max(0, height.x), 2)}px`;
      outerEl.style.overflow = 'hidden';
      const full = outerEl.scrollHeight;
      if (full <= 0) {
        stopAnimation(animation);
        finish();
        return;
      }
      retunePreset(height, SPRING_PRESETS.panel);
      retunePreset(contents, SPRING_PRESETS.contents);
      height.t = full;
      contents.t = state.reduced || contents.x >= 1 ? 1 : 0;
      if (state.reduced) snapSpring(contents, 1);
    } else {
      state.opening = false;
      if (height.x <= 0.5) {
        snapSpring(height, 0);
        stopAnimation(animation);
        finish();
        return;
      }
      outerEl.style.height = `${fixed(height.x, 2)}px`;
      retunePreset(height, SPRING_PRESETS.panelExit);
      retunePreset(contents, SPRING_PRESETS.panelExit);
      height.t = 0;
      contents.t = 0;
      if (state.reduced) snapSpring(contents, 0);
    }
    outerEl.style.overflow = 'hidden';
    state.running = true;
    animation.render();
    startAnimation(animation);
  }, [open]);

  useEffect(() => {
    const state = stateRef.current;
    return () => {
      if (state) {
        stopAnimation(state.animation);
        state.running = false;
      }
    };
  }, []);

  return { outer, inner };
}
