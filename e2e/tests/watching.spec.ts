// Watching a capture: while the orb shows live levels nothing on the main page animates
// between level reports (with or without reduced motion), a report repaints nothing (the
// bars and the glow move as layers of their own), and a page nobody can see (the hidden
// widget, the minimised main window) is not sent level reports at all.
import { test, expect, type Page } from '@playwright/test';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseVirtualMic, scriptSpeech, signUp } from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { launchAndWait, launchApp, type RunningApp } from '../support/app';

import { LISTEN_URL } from '../support/ports';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

// Level reports a page receives in one second.
async function levelReportsPerSecond(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const shell = (window as any).__SHELL__;
    let n = 0;
    const stop = await shell.listen('audio:level', () => (n += 1));
    await new Promise((r) => setTimeout(r, 1000));
    stop();
    return n;
  });
}

/** A tone into the virtual microphone whose level keeps rising and falling. */
function playMovingTone(seconds: number) {
  const tone = join(mkdtempSync(join(tmpdir(), 'rozeviz-audio-')), 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', String(seconds), 'sine', '330', 'tremolo', '2.5', '90', 'vol', '0.5']);
  return spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
}

// CSS animations and transitions running on the page just now.
const runningAnimations = (page: Page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.playState === 'running')
      .map((a) => `${(a as any).animationName ?? (a as any).transitionProperty ?? 'animation'} on ${((a.effect as KeyframeEffect)?.target as Element)?.className}`),
  );

test('a watched capture animates nothing between level reports, and hidden pages get none', async () => {
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const main = await app.page('index.html');
  const widget = await app.page('widget.html');
  await signUp(main, `watching-${Date.now()}@example.test`, 'haul-it-42');
  await main.getByRole('button', { name: /Audio source & options/ }).click();
  await main.getByRole('radio', { name: /Just my side/ }).click();
  const chip = main.getByRole('button', { name: /Virtual_Mic/ });
  if (await chip.count()) await chip.first().click();

  const player = playMovingTone(20);
  try {
    await main.getByRole('button', { name: 'Start listening' }).click();
    await expect(main.locator('.lf-orb .is-live')).toHaveCount(1, { timeout: scaled(20_000) });
    // A transition that a change started (the media switch below) may still finish; what
    // must not be there is anything that keeps running while the reports come in.
    await expect.poll(() => runningAnimations(main), { timeout: scaled(5_000) }).toEqual([]);
    const cdp = await main.context().newCDPSession(main);
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
    await expect.poll(() => runningAnimations(main), { timeout: scaled(5_000) }).toEqual([]);
    await cdp.send('Emulation.setEmulatedMedia', { features: [] });

    // The visible main page hears every report; the hidden widget page none.
    const [toMain, toWidget] = await Promise.all([levelReportsPerSecond(main), levelReportsPerSecond(widget)]);
    expect(toMain).toBeGreaterThan(15);
    expect(toWidget).toBe(0);

    // Minimised, the main page hears none either; shown again (a second launch brings the
    // window back), the reports resume.
    await main.evaluate(() => (window as any).__SHELL__.invoke('minimize_main', {}));
    await expect.poll(() => levelReportsPerSecond(main), { timeout: scaled(10_000) }).toBe(0);
    const second = await launchAndWait([], app.profile);
    expect(second.code).toBe(0);
    await expect.poll(() => levelReportsPerSecond(main), { timeout: scaled(10_000) }).toBeGreaterThan(15);

    await main.getByRole('button', { name: 'Stop listening' }).click();
  } finally {
    player.kill('SIGTERM');
  }
});

/** The paints and raster tasks of the app's pages over `ms` of a trace of the whole app. */
async function paintsDuring(app: RunningApp, ms: number): Promise<{ paints: number; rasters: number }> {
  const session = await app.browser!.newBrowserCDPSession();
  const events: { name: string }[] = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...(value as { name: string }[])));
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { traceConfig: { includedCategories: ['blink', 'cc', 'disabled-by-default-devtools.timeline'] }, transferMode: 'ReportEvents' });
  await new Promise((r) => setTimeout(r, ms));
  await session.send('Tracing.end');
  await done;
  await session.detach();
  return {
    paints: events.filter((e) => e.name === 'PaintController::commitNewDisplayItems').length,
    rasters: events.filter((e) => e.name === 'RasterTask').length,
  };
}

test('a level report repaints nothing: the orb moves its bars and glow as layers of their own', async () => {
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const main = await app.page('index.html');
  await signUp(main, `repaint-${Date.now()}@example.test`, 'haul-it-42');
  await chooseVirtualMic(main);
  // No words: a transcript growing would paint for reasons of its own.
  await scriptSpeech({ results: [] });
  const player = playMovingTone(30);
  try {
    await main.getByRole('button', { name: 'Start listening' }).click();
    const live = main.locator('.lf-orb .is-live');
    await expect(live).toHaveCount(1, { timeout: scaled(20_000) });
    await expect.poll(() => runningAnimations(main), { timeout: scaled(5_000) }).toEqual([]);
    // The glow follows the level through the property the meter writes on its root.
    await expect
      .poll(() => live.evaluate((face) => Number(face.style.getPropertyValue('--lf-orb-level'))), { timeout: scaled(10_000) })
      .toBeGreaterThan(0.1);
    await expect.poll(() => levelReportsPerSecond(main), { timeout: scaled(10_000) }).toBeGreaterThan(15);
    expect(await paintsDuring(app, 2000)).toEqual({ paints: 0, rasters: 0 });
    await shot(main, 'watching-orb-live');
    await main.getByRole('button', { name: 'Stop listening' }).click();
  } finally {
    player.kill('SIGTERM');
  }
});

// The words of a rolling label that a dispatcher can see: drawn, and inside the label's box.
const shownWords = (page: Page) =>
  page.evaluate(() => {
    const roll = document.querySelector('.lf-driver-panel header .lf-roll');
    if (!roll) return null;
    const box = roll.getBoundingClientRect();
    return [...roll.children]
      .filter((word) => {
        const r = word.getBoundingClientRect();
        const overlap = Math.min(r.bottom, box.bottom) - Math.max(r.top, box.top);
        return Number(getComputedStyle(word).opacity) > 0.05 && overlap > r.height / 2;
      })
      .map((word) => word.textContent);
  });

// Whether the word a rolling label hides still reaches the screen: the button's pixels
// with that word and with it taken out of the drawing must be the same.
async function hiddenWordDrawn(page: Page): Promise<boolean> {
  const button = page.locator('.lf-driver-panel header button').filter({ has: page.locator('.lf-roll') });
  const hide = (on: boolean) =>
    page.evaluate((v) => {
      const word = document.querySelector<HTMLElement>('.lf-driver-panel header .lf-roll > [aria-hidden="true"]');
      if (word) word.style.visibility = v ? 'hidden' : '';
    }, on);
  const drawn = await button.screenshot({ animations: 'disabled' });
  await hide(true);
  const without = await button.screenshot({ animations: 'disabled' });
  await hide(false);
  return !drawn.equals(without);
}

test('while recording, the Copy button shows one word at rest and rolls to the other', async () => {
  test.setTimeout(scaled(120_000));
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const main = await app.page('index.html');
  await signUp(main, `copy-label-${Date.now()}@example.test`, 'haul-it-42');
  await scriptSpeech({
    results: [
      "I've got a reefer load picking up in Amarillo, TX on 6/24 at 7 AM.",
      'Then it delivers to Tulsa, Oklahoma on Thursday 6/26 at 6 AM.',
      "Rate is 2.80 per mile on 840 loaded miles, and that's about it for now.",
    ].map((text, i) => ({ after_bytes: 32000 * (i + 1), text, is_final: true })),
  });
  await chooseVirtualMic(main);
  const player = playMovingTone(40);
  try {
    await main.getByRole('button', { name: 'Start listening' }).click();
    await expect(main.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
    await expect(main.locator('#lf-field-pickup_location')).toHaveValue('Amarillo, TX', { timeout: scaled(30_000) });
    await expect(main.getByText('Driver-ready message')).toBeVisible();
    await expect.poll(() => shownWords(main), { timeout: scaled(5_000) }).toEqual(['Copy']);
    expect(await hiddenWordDrawn(main)).toBe(false);

    await main.locator('.lf-driver-panel header button').filter({ has: main.locator('.lf-roll') }).click();
    await expect(main.getByText('Copied to clipboard!')).toBeVisible();
    await expect.poll(() => shownWords(main), { timeout: scaled(5_000) }).toEqual(['Copied']);
    await expect.poll(() => shownWords(main), { timeout: scaled(10_000) }).toEqual(['Copy']);
    await expect.poll(() => hiddenWordDrawn(main), { timeout: scaled(5_000) }).toBe(false);

    // How the recording screen looks at the usual size and at the smallest window.
    await expect(main.getByTestId('live-transcript')).toContainText('840 loaded miles', { timeout: scaled(30_000) });
    await sizeMainWindow(app, 800, 600);
    await expect.poll(() => main.evaluate(() => window.innerWidth)).toBe(800);
    await shot(main, 'capture-recording-800x600');
    await sizeMainWindow(app, 420, 520);
    await expect.poll(() => main.evaluate(() => window.innerWidth)).toBe(420);
    await shot(main, 'capture-recording-420x520');
    await main.getByRole('button', { name: 'Stop listening' }).click();
    await expect(main.getByTestId('capture-title')).not.toHaveText('Listening…', { timeout: scaled(20_000) });
  } finally {
    player.kill('SIGTERM');
  }
});
