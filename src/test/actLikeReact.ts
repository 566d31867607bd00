// What the page tests get as 'react-dom/test-utils' (vite.config.ts): Preact's act, made to
// end an awaited act the way React's does. React's outermost async act resolves only after
// a macrotask in which the work its callback started has settled; Preact's resolves with the
// callback. Tests written against the first await act(async () => …) and expect the promise
// chains it started to have run; the same wait is added here. The timers module's
// setImmediate is the real one even while a test fakes the global timers, as React's is.
import { setImmediate } from 'node:timers';
import { act as preactAct } from 'preact/test-utils';

export * from 'preact/test-utils';

let depth = 0;
const nextTask = () => new Promise<void>((resolve) => setImmediate(resolve));
const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  value != null && typeof (value as { then?: unknown }).then === 'function';

export function act(callback: () => unknown): Promise<void> {
  let awaited = false;
  depth++;
  let result: Promise<void>;
  try {
    result = preactAct(() => {
      const value = callback();
      awaited = isThenable(value);
      return value as void;
    });
  } catch (error) {
    depth--;
    throw error;
  }
  if (!awaited) {
    depth--;
    return result;
  }
  return result.then(
    async () => {
      const outermost = --depth === 0;
      if (!outermost) return;
      await nextTask();
      await preactAct(() => {});
    },
    (error: unknown) => {
      depth--;
      throw error;
    },
  );
}
