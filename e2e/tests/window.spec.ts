// The main window as a dispatcher uses it, at its own size (800×600) and at its minimum
// (420×520): every value of a load readable, dialogs that hold the keyboard, notices that
// go when they stop being true, the accent on everything that carries the brand, and an
// axe-core check of each surface. Screenshots go to the test's output for a person.
import { test, expect, type Locator, type Page } from '@playwright/test';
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
  seedHistory,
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

type Rect = { x: number; y: number; width: number; height: number };
const overlap = (a: Rect, b: Rect) =>
  Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x) > 0.5 && Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y) > 0.5;

/** Inside the window, drawn on top where it is (not covered), and its text not cut. */
async function expectWholeAndUncovered(page: Page, target: Locator, what: string) {
  const facts = await target.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      inside: r.left >= -0.5 && r.top >= -0.5 && r.right <= window.innerWidth + 0.5 && r.bottom <= window.innerHeight + 0.5,
      onTop: !!hit && (el.contains(hit) || hit.contains(el)),
      cut: el.scrollWidth > el.clientWidth + 1,
      box: `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)} in ${window.innerWidth}×${window.innerHeight}`,
    };
  });
  expect(facts.inside, `${what} inside the window (${facts.box})`).toBe(true);
  expect(facts.onTop, `${what} not covered (${facts.box})`).toBe(true);
  expect(facts.cut, `${what} not cut (${facts.box})`).toBe(false);
}

async function expectApart(page: Page, a: Locator, b: Locator, what: string) {
  const [ra, rb] = [await a.boundingBox(), await b.boundingBox()];
  expect(ra && rb && !overlap(ra, rb), `${what} (${JSON.stringify(ra)} / ${JSON.stringify(rb)})`).toBe(true);
}

test('the title bar, the tutorial, the history menu and the team console at 800×600 and at 420×520', async () => {
  test.setTimeout(scaled(300_000));
  app = await launchApp();
  app.autoDismissTutorial = false;
  const page = await app.page('index.html');
  const email = `sizes-${Date.now()}@example.test`;
  await signUp(page, email, 'haul-it-42');
  const tutorial = page.getByTestId('tutorial');
  await expect(tutorial).toBeVisible();

  for (const [w, h] of [[800, 600], [420, 520]] as const) {
    await sizeWindow(page, w, h);
    const size = `at ${w}×${h}`;
    // Every step of the tutorial: the Back/Next bar lies over none of its text.
    while (await tutorial.getByRole('button', { name: 'Back' }).isEnabled()) await page.keyboard.press('ArrowLeft');
    for (let step = 0; ; step += 1) {
      const nav = tutorial.locator('.lf-tut-nav');
      await nav.scrollIntoViewIfNeeded();
      for (const text of await tutorial.locator('.lf-tut-title, .lf-tut-sub, .lf-tut-points li').all()) {
        await expectApart(page, nav, text, `the tutorial's bar and its text, step ${step + 1} ${size}`);
      }
      for (const button of await nav.getByRole('button').all()) await expectWholeAndUncovered(page, button, `the tutorial's ${await button.innerText()} ${size}`);
      await page.screenshot({ path: test.info().outputPath(`tutorial-${step + 1}-${w}x${h}.png`) });
      if ((await nav.getByRole('button', { name: 'Start dispatching' }).count()) > 0) break;
      await page.keyboard.press('ArrowRight');
    }
  }
  await page.keyboard.press('Escape');
  await expect(tutorial).toHaveCount(0);

  // The title bar: the name and the status whole, no button over them.
  for (const [w, h] of [[800, 600], [420, 520]] as const) {
    await sizeWindow(page, w, h);
    const header = page.locator('header').first();
    const name = header.getByText('RozevIZ', { exact: true });
    const badge = page.locator('#status-badge');
    await expectWholeAndUncovered(page, name, `the app's name at ${w}×${h}`);
    await expectWholeAndUncovered(page, badge, `the status at ${w}×${h}`);
    for (const button of await header.getByRole('button').all()) {
      await expectWholeAndUncovered(page, button, `the title bar's ${await button.getAttribute('aria-label') ?? await button.innerText()} at ${w}×${h}`);
      await expectApart(page, button, badge, `the status and a title bar button at ${w}×${h}`);
      await expectApart(page, button, name, `the name and a title bar button at ${w}×${h}`);
    }
    await page.screenshot({ path: test.info().outputPath(`header-${w}x${h}.png`) });
  }

  // The history's row menu, opened from the first row, from a row in the middle of the
  // window and from the lowest row above Done: inside the window, every item, "Delete load"
  // included, shown whole without scrolling the menu, and Done left uncovered.
  await seedHistory(email);
  for (const [w, h] of [[800, 600], [420, 520]] as const) {
    await sizeWindow(page, w, h);
    await page.getByRole('button', { name: 'History' }).click();
    const history = page.getByRole('dialog', { name: 'Load history' });
    const rows = history.locator('li[data-load-id]');
    await expect(rows.first()).toBeVisible({ timeout: scaled(10_000) });
    const done = history.getByRole('button', { name: 'Done' });
    for (const which of ['first', 'middle', 'last'] as const) {
      const row = which === 'first' ? rows.first() : await visibleRowAt(rows, done, which);
      await row.getByRole('button', { name: /^Actions for / }).click();
      const menu = page.getByRole('menu', { name: /^Actions for / });
      await expect(menu.getByRole('menuitem', { name: /Delete load/ })).toBeVisible();
      let last = '';
      await expect
        .poll(async () => {
          const [was, now] = [last, JSON.stringify(await menu.boundingBox())];
          last = now;
          return now === was;
        })
        .toBe(true);
      await page.screenshot({ path: test.info().outputPath(`history-menu-${which}-${w}x${h}.png`) });
      const overflow = await menu.evaluate((el) => el.scrollHeight - el.clientHeight);
      expect(overflow, `the ${which} row's menu at ${w}×${h} needs no scrolling`).toBeLessThanOrEqual(1);
      const menuBox = (await menu.boundingBox())!;
      for (const item of await menu.getByRole('menuitem').all()) {
        const label = `"${(await item.innerText()).split('\n')[0]}" of the ${which} row's menu at ${w}×${h}`;
        await expectWholeAndUncovered(page, item, label);
        const box = (await item.boundingBox())!;
        expect(box.y >= menuBox.y - 0.5 && box.y + box.height <= menuBox.y + menuBox.height + 0.5, `${label} shown whole in the menu`).toBe(true);
      }
      // Whichever way it opens, it stays clear of Done: pushed up or down over its own
      // trigger if need be, never over the button that closes the dialog.
      await expectWholeAndUncovered(page, done, `Done beside the ${which} row's menu at ${w}×${h}`);
      await expectApart(page, menu, done, `the ${which} row's menu and Done at ${w}×${h}`);
      await page.keyboard.press('Escape');
      await expect(menu).toHaveCount(0);
    }
    await done.click();
    await expect(history).toBeHidden();
  }

  // The team console's performance table shows every figure of a dispatcher.
  await sizeWindow(page, 800, 600);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.locator('[data-section=organization]').click();
  await page.getByRole('textbox', { name: 'Organization name' }).fill('Sizes Freight');
  await page.getByRole('button', { name: 'Create organization' }).click();
  await page.getByRole('button', { name: 'Open admin console' }).click();
  await expect(page.locator('[data-admin-console]')).toBeVisible();
  for (const [w, h] of [[800, 600], [420, 520]] as const) {
    await sizeWindow(page, w, h);
    const row = page.locator(`tr[data-dispatcher="${email}"]`);
    await expect(row).toBeVisible({ timeout: scaled(15_000) });
    for (const cell of await row.locator('td').all()) {
      await cell.scrollIntoViewIfNeeded();
      const label = await cell.getAttribute('data-label');
      await expectWholeAndUncovered(page, cell, `the performance table's ${label} at ${w}×${h}`);
    }
    await row.scrollIntoViewIfNeeded();
    await page.screenshot({ path: test.info().outputPath(`team-performance-${w}x${h}.png`) });
  }
});

/**
 * A row of the history whose menu trigger shows above Done: the lowest one ("last"), or the
 * one nearest the window's middle ("middle").
 */
async function visibleRowAt(rows: Locator, done: Locator, which: 'middle' | 'last'): Promise<Locator> {
  const doneBox = (await done.boundingBox())!;
  const middle = await rows.first().evaluate(() => window.innerHeight / 2);
  let chosen = rows.first();
  let best = Infinity;
  for (const row of await rows.all()) {
    const trigger = (await row.getByRole('button', { name: /^Actions for / }).boundingBox())!;
    if (trigger.y + trigger.height >= doneBox.y - 8 || trigger.y <= 0) continue;
    const score = which === 'last' ? -trigger.y : Math.abs(trigger.y + trigger.height / 2 - middle);
    if (score < best) [chosen, best] = [row, score];
  }
  return chosen;
}
