import { defineConfig } from '@playwright/test';

// The tests drive the real app over the DevTools protocol; each test starts its own copy
// with its own home folder, so they run one at a time on one display.
export default defineConfig({
  testDir: './tests',
  workers: 1,
  fullyParallel: false,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  retries: 0,
  reporter: [['list']],
  outputDir: './test-results',
  use: { trace: 'off' },
});
