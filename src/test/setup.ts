import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, inject } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    testTimeScale: number;
  }
}

// findBy… and waitFor give up after a quiet machine's second times the run's scale
// (vite.config.ts), not after the library's fixed second.
configure({ asyncUtilTimeout: 1_000 * inject('testTimeScale') });

afterEach(() => {
  cleanup();
});
