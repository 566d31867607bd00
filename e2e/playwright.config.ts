import { defineConfig } from '@playwright/test';
import { scaled } from './support/time';

// The tests drive the real app over the DevTools protocol; each test starts its own copy
// with its own home folder, so they run one at a time on one display.
export default defineConfig({
  testDir: './tests',
  workers: 1,
  fullyParallel: false,
  // A quiet machine's bounds times ROZEVIZ_TEST_TIME_SCALE (support/time.ts), like every
  // bound the specs write.
  timeout: scaled(60_000),
  expect: { timeout: scaled(10_000) },
  retries: 0,
  reporter: [['list']],
  outputDir: './test-results',
  use: { trace: 'off' },
});
