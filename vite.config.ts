/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { loadBuildSettings } from './config/loadSettings';
import { pageBudgetPlugin } from './config/pageBudget';

const repoRoot = fileURLToPath(new URL('.', import.meta.url));
const testTimeScale = timeScaleFrom(process.env.ROZEVIZ_TEST_TIME_SCALE);

function timeScaleFrom(text: string | undefined): number {
  const value = Number(text);
  return text && Number.isFinite(value) && value > 0 ? value : 4;
}
const srcDir = resolve(repoRoot, 'src');

// Fails the build (and the tests) with a sentence when the settings file is wrong.
const { settings, ringCentral } = loadBuildSettings(process.env, repoRoot);

export default defineConfig({
  root: srcDir,
  // The shell serves dist/ at the root of its page scheme; absolute /assets/ paths
  // resolve the same from every page.
  base: '/',
  publicDir: false,
  plugins: [react(), pageBudgetPlugin()],
  resolve: {
    alias: [
      // The telephony client's web entry: the package's default one is its Node build.
      { find: /^@ringcentral\/sdk$/, replacement: resolve(repoRoot, 'node_modules/@ringcentral/sdk/es6/SDK.js') },
      { find: /^crypto$/, replacement: resolve(srcDir, 'app/features/telephony/pkceUnavailable.ts') },
    ],
  },
  define: {
    __BUILD_SETTINGS__: JSON.stringify(settings),
    // The telephony addresses are read only by the telephony code, which loads after the first paint.
    __RC_SETTINGS__: JSON.stringify(ringCentral),
  },
  build: {
    outDir: resolve(repoRoot, 'dist'),
    emptyOutDir: true,
    // Qt 6.4's web engine is Chromium 102.
    target: 'chrome102',
    cssTarget: 'chrome102',
    // The engine has modulepreload natively; the polyfill would be dead code.
    modulePreload: { polyfill: false },
    // The telephony client's ES build reads its version with require(); let the bundler resolve it.
    commonjsOptions: { transformMixedEsModules: true },
    rollupOptions: {
      // Keys name the entry chunks: main-<hash>.js, widget-<hash>.js, callprompt-<hash>.js.
      input: {
        main: resolve(srcDir, 'index.html'),
        widget: resolve(srcDir, 'widget.html'),
        callprompt: resolve(srcDir, 'callprompt.html'),
      },
    },
  },
  server: {
    // The shell's development build loads its pages from here.
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
  },
  test: {
    root: repoRoot,
    // Deadlines are a quiet machine's, times the scale (default 4, so a machine four times
    // slower passes); they only end a wait that failed. The page tests' own waits
    // (findBy…, waitFor) take the same scale from src/test/setup.ts.
    testTimeout: 5_000 * testTimeScale,
    hookTimeout: 10_000 * testTimeScale,
    provide: { testTimeScale },
    include: ['src/**/*.test.{ts,tsx}', 'config/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: [resolve(repoRoot, 'src/test/setup.ts')],
  },
});
