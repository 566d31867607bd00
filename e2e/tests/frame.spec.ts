// The main window's frame and the settings page in the real app: the title bar after
// sign-in, the account menu, the settings sections, the accent reaching the widget, and
// reduced motion. Screenshots of what the dispatcher sees go to FRAME_SHOTS_DIR when it
// is set (else beside the test's other output) for a person to look at.
import { test, expect, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchApp, visibleWindows, type RunningApp } from '../support/app';

const run = promisify(execFile);

const BACKEND_SESSION_KEY = 'sb-127-auth-token';
const EMAIL = 'dispatch.ann@example.test';

let app: RunningApp;
let main: Page;

async function shot(page: Page, name: string): Promise<void> {
  const dir = process.env.FRAME_SHOTS_DIR ?? test.info().outputPath();
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

// An unsigned token of the usual three-part shape: only the page reads it here.
function fakeAccessToken(userId: string): string {
  const part = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const exp = Math.floor(Date.now() / 1000) + 24 * 3600;
  return `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: userId, email: EMAIL, role: 'authenticated', exp })}.sig`;
}

/**
 * Signs the page in by leaving a session where the backend client keeps it, then
 * reloading. The local backend stand-in has no sign-up yet; the page's restore reads
 * exactly this, and the backend's other answers (404) count as "no news".
 */
async function seedSignedInSession(page: Page): Promise<void> {
  const userId = '4d7f6a3e-1b2c-4d5e-8f90-1a2b3c4d5e6f';
  const session = {
    access_token: fakeAccessToken(userId),
    token_type: 'bearer',
    expires_in: 24 * 3600,
    expires_at: Math.floor(Date.now() / 1000) + 24 * 3600,
    refresh_token: 'frame-e2e-refresh',
    user: {
      id: userId,
      aud: 'authenticated',
      role: 'authenticated',
      email: EMAIL,
      app_metadata: {},
      user_metadata: {},
      created_at: new Date().toISOString(),
    },
  };
  await page.evaluate(
    ([key, value]) => {
      localStorage.setItem(key, value);
      localStorage.setItem('sb-auth-token', '1');
    },
    [BACKEND_SESSION_KEY, JSON.stringify(session)] as const,
  );
  await page.reload();
  await page.waitForLoadState('load');
}

const accentChannels = (page: Page) =>
  page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--lf-accent-500').trim());

test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  app = await launchApp();
  main = await app.page('index.html');
  await expect.poll(() => app.visibility('index.html')).toBe('visible');
  // Signed out at first: the sign-in dialog covers the frame.
  await expect(main.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await shot(main, '00-signed-out');
  await seedSignedInSession(main);
});

test.afterAll(async () => app?.stop());

test('after sign-in the main window shows the frame: brand, status, account menu and window buttons', async () => {
  await expect(main.getByRole('dialog')).toHaveCount(0);
  const header = main.locator('header[data-shell-drag-region]');
  await expect(header).toBeVisible();
  await expect(header.getByText('RozevIZ', { exact: true })).toBeVisible();
  await expect(main.locator('#status-badge')).toHaveAttribute('role', 'status');
  await expect(main.locator('#status-badge-label')).toHaveText('Ready');
  await expect(main.getByRole('button', { name: 'Account and settings' })).toHaveAttribute(
    'title',
    `${EMAIL} — account and settings`,
  );
  const controls = main.getByRole('group', { name: 'Window controls' });
  await expect(controls.getByRole('button', { name: 'Minimize' })).toBeVisible();
  await expect(controls.getByRole('button', { name: 'Maximize' })).toBeVisible();
  await expect(controls.getByRole('button', { name: 'Close' })).toBeVisible();
  await shot(main, '01-main-window');
});

test('the title bar maximises the frameless window on a double press, and the Maximize button restores it', async () => {
  const width = () => main.evaluate(() => window.outerWidth);
  const before = await width();
  // The brand's name is plain text inside the drag region.
  await main.locator('header').getByText('RozevIZ', { exact: true }).dblclick();
  await expect.poll(width).toBeGreaterThan(before);
  await shot(main, '02-main-window-maximised');
  await main.getByRole('group', { name: 'Window controls' }).getByRole('button', { name: 'Maximize' }).click();
  await expect.poll(width).toBe(before);
});

test('the account menu opens, closes on Escape and on a press outside, and Settings opens the settings', async () => {
  const trigger = main.getByRole('button', { name: 'Account and settings' });
  await trigger.click();
  const menu = main.getByRole('menu', { name: 'Account and settings' });
  await expect(menu).toBeVisible();
  await expect(trigger).toHaveAttribute('aria-expanded', 'true');
  // Items of features still to come (admin console, update) and staff's are not offered.
  const items = menu.getByRole('menuitem');
  await expect(items).toHaveText([/^Floating widget/, 'Settings', 'Send feedback']);
  await expect(items.first()).toBeFocused();
  await main.waitForTimeout(400); // let the rows finish rising before the picture
  await shot(main, '03-account-menu');

  await main.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  await expect(trigger).toBeFocused();

  await trigger.click();
  await expect(menu).toBeVisible();
  await main.mouse.click(200, 400);
  await expect(menu).toHaveCount(0);

  await trigger.click();
  await menu.getByRole('menuitem', { name: 'Settings' }).click();
  const settings = main.getByRole('dialog', { name: 'Account' });
  await expect(settings).toBeVisible();
  await expect(main.locator('#settings-title')).toBeFocused();
  await main.keyboard.press('Escape');
  await expect(settings).toHaveCount(0);
});

test('each settings section, and the accent chosen there reaches the widget page', async () => {
  const widget = await app.page('widget.html');
  await main.getByRole('button', { name: 'Account and settings' }).click();
  await main.getByRole('menuitem', { name: 'Settings' }).click();
  const nav = main.getByRole('navigation', { name: 'Settings sections' });
  await expect(nav).toBeVisible();
  await expect(main.getByTestId('settings-version')).toHaveText('RozevIZ v0.9.3');

  await expect(main.getByTestId('account-email')).toHaveText(EMAIL);
  await main.waitForTimeout(300);
  await shot(main, '10-settings-account');

  // The password rules answer before anything is sent.
  await main.locator('#settings-new-password').fill('abc');
  await main.getByRole('button', { name: 'Update password' }).click();
  await expect(main.getByRole('alert')).toHaveText('Password must be at least 6 characters');
  await main.locator('#settings-new-password').fill('abcdef');
  await main.locator('#settings-confirm-password').fill('abcdeg');
  await main.getByRole('button', { name: 'Update password' }).click();
  await expect(main.getByRole('alert')).toHaveText("Those two passwords don't match");
  await shot(main, '11-settings-account-password-error');

  await nav.getByRole('button', { name: 'Appearance' }).click();
  await expect(main.locator('#settings-title')).toHaveText('Appearance');
  await expect(nav.getByRole('button', { name: 'Appearance' })).toHaveAttribute('aria-current', 'page');
  await main.getByRole('button', { name: 'Teal' }).click();
  await expect(main.getByRole('button', { name: 'Teal' })).toHaveAttribute('aria-pressed', 'true');
  expect(await accentChannels(main)).toBe('20 184 166');
  await expect.poll(() => accentChannels(widget)).toBe('20 184 166');
  await main.waitForTimeout(300);
  await shot(main, '12-settings-appearance');

  // A typed colour applies as soon as it is complete; a wrong one is explained on leaving.
  const hex = main.getByRole('textbox', { name: 'Accent colour hex' });
  await hex.fill('#f43f5e');
  await expect.poll(() => accentChannels(widget)).toBe('244 63 94');
  await hex.fill('#12');
  await hex.blur();
  await expect(main.getByText('That is not a valid hex colour. Try something like #10b981.')).toBeVisible();
  expect(await accentChannels(widget)).toBe('244 63 94');
  await shot(main, '13-settings-appearance-hex-error');

  await nav.getByRole('button', { name: 'Labs' }).click();
  await expect(main.locator('#settings-title')).toHaveText('Labs');
  const routeMap = main.getByRole('switch', { name: 'Route map' });
  await expect(routeMap).not.toBeChecked();
  await routeMap.click({ force: true });
  await expect(routeMap).toBeChecked();
  expect(await main.evaluate(() => localStorage.getItem('rozeviz.experiments'))).toBe('{"routeMap":true}');
  await main.waitForTimeout(300);
  await shot(main, '14-settings-labs');

  // Narrow windows keep only the icons in the navigation.
  const [id] = await visibleWindows('RozevIZ');
  await run('xdotool', ['windowsize', id, '600', '560']);
  await expect.poll(() => main.evaluate(() => window.innerWidth)).toBe(600);
  await expect(nav.getByRole('button', { name: 'Labs' })).toBeVisible();
  await expect(main.getByRole('heading', { name: 'Settings' })).toBeHidden();
  await main.waitForTimeout(300);
  await shot(main, '15-settings-narrow');
  await run('xdotool', ['windowsize', id, '800', '600']);
  await expect.poll(() => main.evaluate(() => window.innerWidth)).toBe(800);

  await main.getByRole('button', { name: 'Back' }).click();
  await expect(main.getByRole('dialog')).toHaveCount(0);
});

test('reduced motion stops the press animation', async () => {
  await main.getByRole('button', { name: 'Account and settings' }).click();
  await main.getByRole('menuitem', { name: 'Settings' }).click();
  const labs = main.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Labs' });
  await expect(labs).toBeVisible();

  // The transform is read inside the page, in a listener that runs right after the press
  // handler: read from here later, a busy machine lets the spring bounce back first.
  const pressAndRead = async () => {
    const box = await labs.boundingBox();
    if (!box) throw new Error('the Labs item has no box');
    await labs.evaluate((el) => {
      const w = window as unknown as { pressTransform?: string };
      delete w.pressTransform;
      document.addEventListener('pointerdown', () => { w.pressTransform = (el as HTMLElement).style.transform; }, { once: true });
    });
    await main.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await main.mouse.down();
    await main.mouse.up();
    return main.evaluate(() => (window as unknown as { pressTransform?: string }).pressTransform);
  };

  await main.emulateMedia({ reducedMotion: 'no-preference' });
  expect(await pressAndRead()).toMatch(/^scale\(0\.9\d+\)$/);

  await main.emulateMedia({ reducedMotion: 'reduce' });
  expect(await main.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches)).toBe(true);
  await main.waitForTimeout(700); // the earlier press springs back first
  expect(await pressAndRead()).toBe('');
  await main.emulateMedia({ reducedMotion: null });
  await main.keyboard.press('Escape');
});
