import { test, expect } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { launchApp, launchAndWait, visibleWindows, sendCloseRequest, until, type RunningApp } from '../support/app';
import { scaled } from '../support/time';

const SESSION = process.env.ROZEVIZ_SESSION_DIR;

function trayStart() {
  execFileSync('bash', [`${__dirname}/../../scripts/headless-session`, 'tray-start', SESSION!]);
}
function trayStop() {
  execFileSync('bash', [`${__dirname}/../../scripts/headless-session`, 'tray-stop', SESSION!]);
}

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

test.describe('without a tray', () => {
  test('at start only the main window shows, from our own page scheme with the shell object', async () => {
    app = await launchApp();
    const main = await app.page('index.html');
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
    expect(await app.visibility('widget.html')).toBe('hidden');
    expect(await app.visibility('callprompt.html')).toBe('hidden');
    expect(await visibleWindows('RozevIZ call')).toHaveLength(0);
    expect(await visibleWindows('RozevIZ', app.proc.pid)).toHaveLength(1);

    expect(new URL(main.url()).protocol).toBe('rozeviz:');
    expect(await main.evaluate(() => location.origin)).toBe('rozeviz://app');
    expect(await main.title()).toBe('RozevIZ');
    const shell = await main.evaluate(async () => {
      const s = (window as any).__SHELL__;
      return { type: typeof s, version: await s.getVersion(), invoke: typeof s.invoke };
    });
    expect(shell).toEqual({ type: 'object', version: '0.9.3', invoke: 'function' });
    expect(app.stderr()).toContain('Tray icon unavailable: ');
  });

  test('the sign-in dialog plays its entrance and then holds no animation', async () => {
    // A finished entrance that stayed in effect kept a window-sized layer of its own, which
    // the compositor drew again on every blink of the caret in the e-mail field.
    app = await launchApp();
    const main = await app.page('index.html');
    const dialog = main.locator('[role="dialog"][aria-labelledby="auth-title"]');
    await expect(dialog).toBeVisible();
    await expect
      .poll(() => dialog.evaluate((el) => el.getAnimations({ subtree: true }).map((a) => (a as CSSAnimation).animationName)))
      .toEqual([]);
    expect(await dialog.evaluate((el) => getComputedStyle(el).opacity)).toBe('1');
  });

  test('a close request quits with exit code 0', async () => {
    app = await launchApp();
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
    const [id] = await visibleWindows('RozevIZ', app.proc.pid);
    await sendCloseRequest(id);
    expect(await app.exited).toBe(0);
  });

  test('--minimized still shows the main window and says why', async () => {
    app = await launchApp({ args: ['--minimized'] });
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
    expect(app.stderr()).toMatch(/^Tray icon unavailable: .+$/m);
  });
});

test.describe('with a tray', () => {
  test.beforeAll(() => trayStart());
  test.afterAll(() => trayStop());

  test('--minimized keeps the main window hidden; a second launch brings it up and exits 0', async () => {
    app = await launchApp({ args: ['--minimized'] });
    await app.page('index.html');
    // Give the setup step time to have decided.
    await new Promise((r) => setTimeout(r, 1000));
    expect(await app.visibility('index.html')).toBe('hidden');
    expect(app.stderr()).not.toContain('Tray icon unavailable');

    const second = await launchAndWait(['--action', 'bogus'], app.profile);
    expect(second.code).toBe(0);
    expect(second.ms).toBeLessThan(scaled(10_000));
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
  });

  test('closing the main window hides it to the tray and the program keeps running', async () => {
    app = await launchApp();
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
    const [id] = await visibleWindows('RozevIZ', app.proc.pid);
    await sendCloseRequest(id);
    await expect.poll(() => app!.visibility('index.html')).toBe('hidden');
    expect(app.proc.exitCode).toBeNull();

    const second = await launchAndWait([], app.profile);
    expect(second.code).toBe(0);
    await expect.poll(() => app!.visibility('index.html')).toBe('visible');
  });
});

