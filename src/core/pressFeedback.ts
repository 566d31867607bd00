// Press feedback: buttons shrink a little when pressed and spring back. One listener
// pair per page finds the pressed control; each control keeps one spring for its life.
// The scale is written as a transform because the page engine (Chromium 102) has no
// separate `scale` property.
import { useCallback, useEffect, type RefObject } from 'react';
import {
  advanceSpring,
  fixed,
  PRESS_SCALE,
  PRESS_WIDE_MIN_PX,
  prefersReducedMotion,
  presetSpring,
  SPRING_PRESETS,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from './motion';

const PRESSABLE = 'button, [role="button"], [role="tab"], a.lf-btn';

// Menus, lists and field rows animate their own rows; a shrinking row would fight that.
const NO_PRESS = [
  '[data-press="off"]',
  '.lf-dropdown-trigger',
  '[aria-haspopup="listbox"]',
  '[aria-haspopup="menu"]',
  '.lf-popover',
  '[role="listbox"]',
  '[role="menu"]',
  '[class*="lf-field-"]',
].join(', ');

/** The control a press on `target` should animate, or null. */
export function pressTarget(target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const element = target.closest(PRESSABLE);
  if (!(element instanceof HTMLElement)) return null;
  if ((element as HTMLButtonElement).disabled === true) return null;
  if (element.getAttribute('aria-disabled') === 'true') return null;
  if (element.dataset.press !== 'on' && element.closest(NO_PRESS)) return null;
  return element;
}

export function pressScaleFor(element: HTMLElement): number {
  return element.getBoundingClientRect().width > PRESS_WIDE_MIN_PX ? PRESS_SCALE.wide : PRESS_SCALE.normal;
}

interface PressAnimation extends Animation {
  readonly spring: Spring;
  running: boolean;
  /** The element's own inline transform, kept in front of the press scale. */
  base: string;
  clear(): void;
}

// Weakly keyed: removed elements take their springs with them.
const pressAnimations = new WeakMap<HTMLElement, PressAnimation>();

function pressAnimation(element: HTMLElement): PressAnimation {
  let animation = pressAnimations.get(element);
  if (animation) return animation;
  const spring = presetSpring(1, SPRING_PRESETS.press);
  const made: PressAnimation = {
    spring,
    running: false,
    base: '',
    frame(dt) {
      advanceSpring(spring, dt);
    },
    render() {
      if (springAtRest(spring)) {
        made.clear();
        return;
      }
      const scale = `scale(${fixed(spring.x, 4)})`;
      element.style.transform = made.base ? `${made.base} ${scale}` : scale;
    },
    done() {
      return !made.running;
    },
    clear() {
      element.style.transform = made.base;
      made.running = false;
    },
  };
  animation = made;
  pressAnimations.set(element, animation);
  return animation;
}

/** Shrinks the element to `scale` and lets it spring back to full size. */
export function kickPress(element: HTMLElement | null | undefined, scale: number): void {
  if (!element || prefersReducedMotion()) return;
  const animation = pressAnimation(element);
  if (!animation.running) {
    animation.base = element.style.transform;
    animation.running = true;
  }
  // The velocity is kept: pressing again mid-bounce continues from where it is.
  animation.spring.x = scale;
  animation.render();
  startAnimation(animation);
}

/** Stops the element's press animation and gives it back its own size. */
export function releasePress(element: HTMLElement | null | undefined): void {
  if (!element) return;
  const animation = pressAnimations.get(element);
  if (!animation) return;
  stopAnimation(animation);
  if (animation.running) animation.clear();
  animation.spring.x = animation.spring.t;
  animation.spring.v = 0;
}

/**
 * Listens for presses on the page: the primary pointer button and Enter or Space (not
 * repeated). Returns the function that removes the listeners.
 */
export function installPressFeedback(root: Document | HTMLElement = document): () => void {
  const options: AddEventListenerOptions = { capture: true, passive: true };
  const onPointerDown = (event: Event) => {
    if ((event as PointerEvent).button !== 0) return;
    press(event.target);
  };
  const onKeyDown = (event: Event) => {
    const key = (event as KeyboardEvent).key;
    if ((event as KeyboardEvent).repeat || (key !== 'Enter' && key !== ' ')) return;
    press(event.target);
  };
  root.addEventListener('pointerdown', onPointerDown, options);
  root.addEventListener('keydown', onKeyDown, options);
  return () => {
    root.removeEventListener('pointerdown', onPointerDown, options);
    root.removeEventListener('keydown', onKeyDown, options);
  };
}

function press(target: EventTarget | null): void {
  const element = pressTarget(target);
  if (element) kickPress(element, pressScaleFor(element));
}

/** A function that kicks the referenced element; its animation stops on unmount. */
export function usePressKick(ref: RefObject<HTMLElement | null>): (scale: number) => void {
  useEffect(() => {
    const element = ref.current;
    return () => releasePress(element);
  }, [ref]);
  return useCallback((scale: number) => kickPress(ref.current, scale), [ref]);
}
