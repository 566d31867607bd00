import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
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

afterEach(() => {
  cleanup();
});
