// The main window as a dispatcher uses it, at its own size (800×600) and at its minimum
// (420×520): every value of a load readable, dialogs that hold the keyboard, notices that
// go when they stop being true, the accent on everything that carries the brand, and an
// axe-core check of each surface. Screenshots go to the test's output for a person.
import { test, expect, type Page } from '@playwright/test';
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launchApp, launchAndWait, visibleWindows, type RunningApp } from '../support/app';
import {
  LISTEN_URL,
  chooseVirtualMic,
  expectAccessible,
  latestCode,
  loadsOf,
  playIntoMic,
  scriptSpeech,
  signUp,
  startSignUp,
} from '../support/dispatcher';
import { scaled } from '../support/time';

const run = promisify(execFile);

const UTTERANCES = [
  "Hey, it's Tom at Blue Ridge Brokerage. I've got a dry van load picking up in Dallas, Texas on Thursday 6/26 at 8 AM, live load.",
  'It delivers to Atlanta, Georgia on Friday 6/27 at 2 PM, appointment.',
  "It's 42,000 pounds of canned goods, 53 foot dry van. Rate is 2,400 all in on 780 loaded miles.",
];

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function shot(page: Page, name: string) {
  const dir = process.env.WINDOW_SHOTS_DIR ?? test.info().outputPath();
  mkdirSync(dir, { recursive: true });
  await page.waitForTimeout(250);
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

async function sizeWindow(page: Page, width: number, height: number) {
  const [id] = await visibleWindows('RozevIZ', app!.proc.pid);
  await run('xdotool', ['windowsize', id!, String(width), String(height)]);
  await expect.poll(() => page.evaluate(() => [window.innerWidth, window.innerHeight])).toEqual([width, height]);
}

async function toggleMaximized(page: Page) {
  await page.evaluate(() => (window as any).__SHELL__.invoke('toggle_maximize_main', {}));
}

/** Every filled field shows its whole value: nothing cut off sideways or below. */
async function expectValuesWhole(page: Page, where: string) {
  const boxes = await page.locator('[data-field] textarea').evaluateAll((els) =>
    (els as HTMLTextAreaElement[]).map((el) => ({
      key: el.id.replace('lf-field-', ''),
      value: el.value,
      visible: el.getClientRects().length > 0,
      wide: el.scrollWidth - el.clientWidth,
      tall: el.scrollHeight - el.clientHeight,
    })),
  );
  const filled = boxes.filter((b) => b.value.trim() !== '');
  expect(filled.length, `filled fields ${where}`).toBeGreaterThan(5);
  for (const b of filled) {
    expect(b.visible, `${b.key} shown ${where}`).toBe(true);
    expect(b.wide, `${b.key} "${b.value}" cut sideways ${where}`).toBeLessThanOrEqual(0);
    expect(b.tall, `${b.key} "${b.value}" cut below ${where}`).toBeLessThanOrEqual(1);
  }
  // The driver panel's title stays on one line.
  const title = page.getByRole('heading', { name: 'Driver-ready message' });
  const lineHeight = await title.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
  expect((await title.boundingBox())!.height, `title on one line ${where}`).toBeLessThan(lineHeight * 1.5);
  return Object.fromEntries(filled.map((b) => [b.key, b.value]));
}

const accent500 = (page: Page) =>
  page.evaluate(() => `rgb(${getComputedStyle(document.documentElement).getPropertyValue('--lf-accent-500').trim().split(/\s+/).join(', ')})`);
const backgroundOf = (page: Page, selector: string) =>
  page.locator(selector).first().evaluate((el) => getComputedStyle(el).backgroundColor);

async function inView(page: Page, selector: string): Promise<boolean> {
  return page.locator(selector).evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.top >= 0 && r.bottom <= window.innerHeight && !!hit && el.contains(hit);
  });
}

/** A capture the speech service drops half a second in: the dispatcher is told it stopped. */
async function droppedCapture(page: Page) {
  await scriptSpeech({ close: { code: 1011, reason: 'speech service fault', afterMs: 500 }, results: [] });
  const played = playIntoMic(3);
  await page.getByRole('button', { name: /Start listening|Start a new load/ }).click();
  const outcome = page.getByTestId('outcome-prompt');
  if (await outcome.isVisible().catch(() => false)) await outcome.getByRole('button', { name: /Not yet/ }).click();
  await expect(page.getByRole('alert').filter({ hasText: 'Recording stopped' })).toBeVisible({ timeout: scaled(20_000) });
  await expectAccessible(page, 'the capture screen with a notice');
  await played;
}

test("a call at the window's own size and at its minimum, its dialogs, notices and accent", async () => {
  test.setTimeout(scaled(240_000));
  const email = `window-${Date.now()}@example.test`;
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  expect(await page.evaluate(() => [window.innerWidth, window.innerHeight])).toEqual([800, 600]);

  // Sign-in: Tab goes e-mail, password, submit; "Forgot password?" comes after them.
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await expectAccessible(page, 'the sign-in dialog');
  await expect(page.locator('#auth-email')).toBeFocused();
  const order: string[] = [];
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent || ''));
  }
  expect(order).toEqual(['auth-password', '', 'Sign In', 'Forgot password?']);
  await shot(page, '01-sign-in-800');

  await startSignUp(page, email, 'haul-it-42');
  await expectAccessible(page, 'the e-mail confirmation');
  await page.locator('#auth-code').pressSequentially(await latestCode(email), { delay: 30 });
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeHidden();
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  await chooseVirtualMic(page);

  // A capture the service dropped leaves a notice; the next capture that starts takes it away.
  await droppedCapture(page);
  await expect(page.getByTestId('capture-title')).toHaveText('Tap to capture a load', { timeout: scaled(20_000) });
  await scriptSpeech({ results: UTTERANCES.map((text, i) => ({ after_bytes: 32000 * (i + 1), text, is_final: true })) });
  const played = playIntoMic(7);
  await page.getByRole('button', { name: 'Start listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  await expect(page.getByRole('alert').filter({ hasText: 'Recording stopped' })).toHaveCount(0);

  await expect(page.getByTestId('live-transcript')).toContainText('Dallas', { timeout: scaled(20_000) });
  await expectAccessible(page, 'the capture screen while listening');
  await shot(page, '02-listening-800x600');
  await sizeWindow(page, 420, 520);
  await shot(page, '03-listening-420x520');
  await toggleMaximized(page);
  await expect.poll(() => page.evaluate(() => window.innerWidth)).toBeGreaterThan(1000);
  await shot(page, '04-listening-maximised');
  await toggleMaximized(page);
  await sizeWindow(page, 800, 600);
  await expect(page.getByTestId('live-transcript')).toContainText('780 loaded miles', { timeout: scaled(20_000) });
  await played;

  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Ready to send', { timeout: scaled(20_000) });
  await expect(page.locator('#lf-field-delivery_location')).toHaveValue(/Atlanta/, { timeout: scaled(15_000) });
  await expect.poll(async () => (await loadsOf(email)).length, { timeout: scaled(10_000) }).toBe(1);

  // Every value whole at the window's own size and at its minimum, and the same as saved.
  const shown = await expectValuesWhole(page, 'at 800×600');
  const [saved] = await loadsOf(email);
  for (const [key, value] of Object.entries(shown)) {
    if (typeof saved[key] === 'string') expect(value, key).toBe(saved[key]);
  }
  await expectAccessible(page, 'the capture screen after a call');
  await shot(page, '05-after-call-800x600');
  await page.locator('[data-field="pickup_location"]').scrollIntoViewIfNeeded();
  await shot(page, '05b-after-call-fields-800x600');
  await sizeWindow(page, 420, 520);
  expect(await expectValuesWhole(page, 'at 420×520')).toEqual(shown);
  await page.locator('[data-field="pickup_location"]').scrollIntoViewIfNeeded();
  await shot(page, '06b-after-call-fields-420x520');
  // Stacked, the page scrolls under a title bar that stays.
  await page.evaluate(() => document.scrollingElement!.scrollTo({ top: 400, behavior: 'instant' as ScrollBehavior }));
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeInViewport();
  await shot(page, '06-after-call-420x520');
  await toggleMaximized(page);
  await expect.poll(() => page.evaluate(() => window.innerWidth)).toBeGreaterThan(1000);
  await shot(page, '07-after-call-maximised');
  await toggleMaximized(page);
  await sizeWindow(page, 800, 600);

  // Every settings section passes the check; the accent chosen there reaches the brand.
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  const nav = page.getByRole('navigation', { name: 'Settings sections' });
  await expect(nav).toBeVisible();
  const sections = await nav.getByRole('button').allInnerTexts();
  expect(sections.length).toBeGreaterThan(2);
  for (const name of sections) {
    await nav.getByRole('button', { name: name.trim(), exact: true }).first().click();
    await expect(page.locator('#settings-title')).toHaveText(name.trim());
    await expectAccessible(page, `the settings section "${name.trim()}"`);
  }
  await nav.getByRole('button', { name: 'Appearance', exact: true }).click();
  await page.getByRole('button', { name: 'Rose' }).click();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('navigation', { name: 'Settings sections' })).toHaveCount(0);
  const rose = 'rgb(244, 63, 94)';
  await expect.poll(() => accent500(page)).toBe(rose);
  await expect.poll(() => backgroundOf(page, '.lf-orb')).toBe(rose);
  await expect.poll(() => backgroundOf(page, 'button:has-text("Copy")')).toBe(rose);

  // The outcome prompt holds the keyboard: Tab stays inside, typing reaches no field behind.
  await page.locator('[data-column="capture"]').evaluate((el) => {
    el.scrollTop = el.scrollHeight;
    for (const child of Array.from(el.children)) child.scrollTop = child.scrollHeight;
  });
  await page.getByRole('button', { name: 'Finish & start next load' }).click();
  const prompt = page.getByTestId('outcome-prompt');
  await expect(prompt).toBeVisible();
  await expectAccessible(page, 'the outcome prompt');
  for (let i = 0; i < 6; i += 1) {
    await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
    await page.keyboard.press('Tab');
    expect(await prompt.evaluate((el) => el.closest('[role=dialog]')!.contains(document.activeElement))).toBe(true);
  }
  await page.keyboard.type('zz');
  expect(await page.locator('[data-field] textarea').evaluateAll((els) => (els as HTMLTextAreaElement[]).some((el) => el.value.includes('zz')))).toBe(false);
  await prompt.getByRole('button', { name: 'Booked it' }).click();
  await expect(prompt).toBeHidden();
  await expect.poll(async () => (await loadsOf(email))[0].outcome).toBe('booked');
  // The next load starts with the orb in view, and the keyboard on it.
  await expect.poll(() => inView(page, '.lf-orb')).toBe(true);
  await expect(page.locator('.lf-orb')).toBeFocused();
  await shot(page, '08-next-load-800x600');

  // A notice does not outlive its user: after sign-out the next person starts clean, and
  // the code boxes of their sign-up carry the accent.
  await droppedCapture(page);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Account', exact: true }).click();
  await page.getByRole('button', { name: 'Logout' }).click();
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await expect(page.getByRole('alert').filter({ hasText: 'Recording stopped' })).toHaveCount(0);
  await startSignUp(page, `window-b-${Date.now()}@example.test`, 'haul-it-42');
  await page.locator('#auth-code').focus();
  await page.locator('#auth-code').pressSequentially('12');
  const box = page.locator('[data-otp-box="2"]');
  await expect.poll(() => box.evaluate((el) => getComputedStyle(el).boxShadow)).toContain(rose);
  await shot(page, '09-code-boxes-accent');
});

test('a second launch with each valid --action is handed to the running copy, which stays up', async () => {
  app = await launchApp();
  const page = await app.page('index.html');
  await expect.poll(() => app!.visibility('index.html')).toBe('visible');
  for (const args of [['--action', 'show_main'], ['--action=toggle_widget'], ['--action', 'toggle_recording'], ['--action=read_selection']]) {
    await page.evaluate(() => (window as any).__SHELL__.invoke('minimize_main', {}));
    const second = await launchAndWait(args, app.profile);
    expect(second.code, args.join(' ')).toBe(0);
    expect(second.ms, args.join(' ')).toBeLessThan(scaled(10_000));
    expect(second.stderr, args.join(' ')).toBe('');
    expect(app.proc.exitCode, args.join(' ')).toBeNull();
    if (args[1] === 'show_main') await expect.poll(() => app!.visibility('index.html')).toBe('visible');
  }
  expect(await page.evaluate(() => document.title)).toBe('RozevIZ');
});

test('open_main_settings from another page brings the main window up on the settings', async () => {
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, `settings-${Date.now()}@example.test`, 'haul-it-42');
  await page.evaluate(() => (window as any).__SHELL__.invoke('minimize_main', {}));
  const widget = await app.page('widget.html');
  await widget.evaluate(() => (window as any).__SHELL__.invoke('open_main_settings', {}));
  await expect(page.getByRole('navigation', { name: 'Settings sections' })).toBeVisible();
  await expect.poll(() => app!.visibility('index.html')).toBe('visible');
});
