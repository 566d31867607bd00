import '@testing-library/jest-dom/vitest';
import { cleanup, configure, fireEvent } from '@testing-library/react';
import '../core/preactSetup';
import { afterEach, inject, vi } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    testTimeScale: number;
  }
}

// findBy… and waitFor give up after a quiet machine's second times the run's scale
// (vite.config.ts), not after the library's fixed second.
configure({ asyncUtilTimeout: 1_000 * inject('testTimeScale') });

// vi.waitFor's own default bound is the same quiet second: a call that names no bound of
// its own gets it scaled too.
const quietWaitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  quietWaitFor(
    callback,
    typeof options === 'number' ? options : { timeout: 1_000 * inject('testTimeScale'), ...options },
  )) as typeof vi.waitFor;

// Preact listens to `input` for a text field's onChange, as the engine reports typing;
// fireEvent.change stands for typing in these tests, so it sends the input event too.
const changeEvent = fireEvent.change;
fireEvent.change = ((element: Document | Element | Window | Node, init?: {}) => {
  const result = changeEvent(element, init);
  const typed =
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && !['checkbox', 'radio', 'file'].includes(element.type));
  return typed ? fireEvent.input(element) && result : result;
}) as typeof fireEvent.change;

// Preact names an event handler's listener after the element's on… property, which the
// engine has for pointer events and jsdom does not: give jsdom the engine's properties.
for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'pointerover', 'pointerout', 'pointerenter', 'pointerleave']) {
  if (typeof HTMLElement !== 'undefined' && !(`on${type}` in HTMLElement.prototype))
    Object.defineProperty(HTMLElement.prototype, `on${type}`, { value: null, writable: true, configurable: true });
}

afterEach(() => {
  cleanup();
});
