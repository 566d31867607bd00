// The surfaces the main page loads on first use come from the app itself: with the local
// stand-ins stopped after sign-up, the page starts again, each surface opens, and every
// document, script, style sheet and font the page asked for came from the app's own page
// scheme. Add each new lazily loaded surface to SURFACES.
import { test, expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { signUp } from '../support/dispatcher';
import { launchApp, type RunningApp } from '../support/app';
import { scaled } from '../support/time';

const ROOT = resolve(__dirname, '../..');
const PAGE_ORIGIN = 'rozeviz://app/';

// The stand-ins of this run: test-all keeps them in the session folder.
function devstack(command: 'start' | 'stop'): void {
  const env: NodeJS.ProcessEnv = { ...process.env };
  delete env.DEVSTACK_DB_FILE;
  if (!env.DEVSTACK_RUN_DIR && env.ROZEVIZ_SESSION_DIR) env.DEVSTACK_RUN_DIR = join(env.ROZEVIZ_SESSION_DIR, 'devstack');
  execFileSync(join(ROOT, 'devstack', command), [], { env, stdio: 'ignore' });
}

// Each surface: how a dispatcher opens it, what shows that it is there, and how it closes.
const SURFACES: { name: string; chunk: RegExp; open(page: Page): Promise<void> }[] = [
  {
    name: 'settings',
    chunk: /\/assets\/SettingsModal-[\w-]+\.js$/,
    async open(page) {
      await page.getByRole('button', { name: 'Account and settings' }).click();
      await page.getByRole('menuitem', { name: 'Settings' }).click();
      const nav = page.getByRole('navigation', { name: 'Settings sections' });
      await expect(nav).toBeVisible();
      for (const item of await nav.getByRole('button').all()) {
        await item.click();
        await expect(page.getByRole('dialog')).toHaveCount(1);
      }
      await page.keyboard.press('Escape');
      await expect(nav).toHaveCount(0);
    },
  },
  {
    name: 'feedback',
    chunk: /\/assets\/FeedbackSurfaces-[\w-]+\.js$/,
    async open(page) {
      await page.getByRole('button', { name: 'Account and settings' }).click();
      await page.getByRole('menuitem', { name: 'Send feedback' }).click();
      await expect(page.getByRole('dialog', { name: 'Send feedback' })).toBeVisible();
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);
    },
  },
];

let app: RunningApp | undefined;

test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

test('every surface loaded on first use opens with the stand-ins stopped, from the app alone', async () => {
  app = await launchApp();
  const page = await app.page('index.html');
  await signUp(page, `surfaces-${Date.now()}@example.test`, 'haul-it-42');
  devstack('stop');
  try {
    // The page starts again with the stand-ins gone: its code, the surfaces' among it, must
    // all come from the app.
    const requested: { url: string; type: string }[] = [];
    page.on('request', (r) => requested.push({ url: r.url(), type: r.resourceType() }));
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.reload();
    await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible({ timeout: scaled(20_000) });
    for (const surface of SURFACES) await test.step(surface.name, () => surface.open(page));

    const code = requested.filter((r) => ['script', 'stylesheet', 'font', 'document'].includes(r.type));
    for (const surface of SURFACES) expect(code.map((r) => r.url)).toContainEqual(expect.stringMatching(surface.chunk));
    expect(code.filter((r) => !r.url.startsWith(PAGE_ORIGIN))).toEqual([]);
    expect(errors).toEqual([]);
  } finally {
    devstack('start');
  }
});
