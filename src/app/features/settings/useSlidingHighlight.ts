// The moving highlight of a navigation list. Its two edges are springs: the edge in the
// direction of travel leads with a stiff spring and the other trails, so the bar
// stretches toward the new item and its tail catches up. A change of the navigation's
// size (the window resized) moves it without animation.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import {
  advanceSpring,
  fixed,
  presetSpring,
  retunePreset,
  snapSpring,
  SPRING_PRESETS,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from '../../../core/motion';

export const CURRENT_ITEM_SELECTOR = '[aria-current="page"]';
/** Set on the navigation while the bar is drawn: it shows the bar and clears the active item's own background. */
export const HAS_HIGHLIGHT_CLASS = 'has-hl';

interface HighlightState {
  top: Spring;
  bottom: Spring;
  /** The bar element last measured for; a new one starts at rest. */
  bar: HTMLElement | null;
  animation: Animation;
}

function draw(bar: HTMLElement, top: Spring, bottom: Spring): void {
  bar.style.transform = `translateY(${fixed(top.x, 2)}px)`;
  bar.style.height = `${fixed(Math.max(0, bottom.x - top.x), 2)}px`;
}

export function useSlidingHighlight(
  navRef: RefObject<HTMLElement | null>,
  barRef: RefObject<HTMLElement | null>,
  activeKey: unknown,
  enabled = true,
  itemSelector = CURRENT_ITEM_SELECTOR,
): void {
  const stateRef = useRef<HighlightState | null>(null);
  if (stateRef.current === null) {
    const top = presetSpring(0, SPRING_PRESETS.highlightLead);
    const bottom = presetSpring(0, SPRING_PRESETS.highlightLead);
    const animation: Animation = {
      frame(dt) {
        advanceSpring(top, dt);
        advanceSpring(bottom, dt);
      },
      render() {
        const bar = barRef.current;
        if (bar) draw(bar, top, bottom);
      },
      done() {
        return springAtRest(top) && springAtRest(bottom);
      },
    };
    stateRef.current = { top, bottom, bar: null, animation };
  }

  const selector = useRef(itemSelector);
  selector.current = itemSelector;
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;

  const measure = useRef((animate: boolean) => {
    const state = stateRef.current as HighlightState;
    const nav = navRef.current;
    const bar = barRef.current;
    const item = nav?.querySelector<HTMLElement>(selector.current);
    if (!nav || !bar || !item) return;
    const itemBox = item.getBoundingClientRect();
    if (itemBox.height <= 0) return;
    const navBox = nav.getBoundingClientRect();
    const top = itemBox.top - navBox.top + nav.scrollTop;
    const bottom = top + itemBox.height;
    bar.style.left = `${fixed(itemBox.left - navBox.left, 2)}px`;
    bar.style.width = `${fixed(itemBox.width, 2)}px`;

    if (!animate || bar !== state.bar) {
      state.bar = bar;
      stopAnimation(state.animation);
      snapSpring(state.top, top);
      snapSpring(state.bottom, bottom);
      nav.classList.add(HAS_HIGHLIGHT_CLASS);
      draw(bar, state.top, state.bottom);
      return;
    }
    const down = top > state.top.t;
    retunePreset(down ? state.bottom : state.top, SPRING_PRESETS.highlightLead);
    retunePreset(down ? state.top : state.bottom, SPRING_PRESETS.highlightTrail);
    state.top.t = top;
    state.bottom.t = bottom;
    startAnimation(state.animation);
  }).current;

  useLayoutEffect(() => {
    if (enabled) measure(true);
  }, [activeKey, enabled, measure]);

  useLayoutEffect(() => {
    const nav = navRef.current;
    if (!nav || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => {
      if (enabledRef.current) measure(false);
    });
    observer.observe(nav);
    return () => observer.disconnect();
  }, [navRef, measure]);

  useLayoutEffect(() => {
    const state = stateRef.current as HighlightState;
    return () => stopAnimation(state.animation);
  }, []);
}
