// The desktop around the capture: global shortcuts pressed through XTest, a combination
// another program holds, a second launch with an action, start at sign-in and a load read
// from the text selected in another X client.
import { test, expect, type Page } from '@playwright/test';
import { execFile, execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { launchApp, launchAndWait, until, visibleWindows, type RunningApp } from '../support/app';
import { signUp } from '../support/dispatcher';
import { LISTEN_URL } from '../support/ports';
import { scaled } from '../support/time';

const run = promisify(execFile);
const SESSION = process.env.ROZEVIZ_SESSION_DIR;
const SHOTS = resolve(__dirname, '../test-results');

const apps: RunningApp[] = [];
const helpers: ChildProcess[] = [];
test.afterEach(async () => {
  for (const h of helpers.splice(0)) if (h.exitCode === null) h.kill();
  for (const a of apps.splice(0)) await a.stop();
});

async function start(opts: Parameters<typeof launchApp>[0] = {}) {
  const app = await launchApp({ ...opts, env: { ROZEVIZ_LISTEN_URL: LISTEN_URL, ...opts.env } });
  apps.push(app);
  return app;
}

const invoke = (page: Page, cmd: string, args: object = {}) =>
  page.evaluate(([c, a]) => (window as any).__SHELL__.invoke(c, a), [cmd, args] as const);

// XTest, as a keyboard would: from another X client.
const press = (combo: string) => run('xdotool', ['key', '--clearmodifiers', combo]);

const signIn = (page: Page) => signUp(page, `desktop-${Date.now()}@example.test`, 'haul-it-42');

async function chooseMicrophone(page: Page) {
  await page.getByRole('button', { name: /Audio source & options/ }).click();
  await page.getByRole('radio', { name: /Just my side/ }).click();
  const chip = page.getByRole('button', { name: /Virtual_Mic/ });
  if (await chip.count()) await chip.first().click();
  await page.keyboard.press('Escape');
}

// Every capture:state the page hears, with its arrival time.
async function recordCaptureStates(page: Page) {
  await page.evaluate(async () => {
    const w = window as any;
    w.__states = [];
    await w.__SHELL__.listen('capture:state', (r: any) => w.__states.push({ running: r.payload.running, at: Date.now() }));
  });
}
const captureStates = (page: Page) => page.evaluate(() => (window as any).__states as { running: boolean; at: number }[]);

test('Ctrl+Alt+R from another client starts a capture with the saved source, and stops it', async () => {
  const app = await start();
  const page = await app.page('index.html');
  await signIn(page);
  await chooseMicrophone(page);
  await recordCaptureStates(page);

  await press('ctrl+alt+r');
  await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(20_000) }).toBe(true);
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  await press('ctrl+alt+r');
  await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(10_000) }).toBe(false);
  expect((await captureStates(page)).map((s) => s.running)).toEqual([true, false]);
});

test('combinations another program holds are reported, and the first program keeps them', async () => {
  const first = await start();
  const firstPage = await first.page('index.html');
  await expect.poll(() => invoke(firstPage, 'get_shortcuts').then((v: any) => v.bindings[0].error)).toBeNull();

  const second = await start();
  const page = await second.page('index.html');
  const view: any = await invoke(page, 'get_shortcuts');
  expect(view.bindings.map((b: any) => b.error)).toEqual(Array(4).fill('Another app is already using this combination.'));
  for (const name of ['read_selection', 'show_main', 'toggle_recording', 'toggle_widget'])
    expect(second.stderr()).toContain(`Shortcut for ${name} not registered: Another app is already using this combination.\n`);
  // Choosing a free combination works at once; the first program's is refused.
  await expect(invoke(page, 'set_shortcut', { action: 'show_main', accelerator: 'Ctrl+Shift+KeyF9' })).rejects.toThrow(
    "That key combination isn't supported.",
  );
  await expect(invoke(page, 'set_shortcut', { action: 'show_main', accelerator: 'Ctrl+Alt+KeyI' })).rejects.toThrow(
    'Another app is already using this combination.',
  );
  const ok: any = await invoke(page, 'set_shortcut', { action: 'show_main', accelerator: 'Ctrl+Shift+F9' });
  expect(ok.bindings[2]).toMatchObject({ accelerator: 'Ctrl+Shift+F9', error: null });
});

test('start at sign-in writes the autostart entry with --minimized and removes it', async () => {
  const app = await start();
  const page = await app.page('index.html');
  const entry = join(app.profile.home, '.config/autostart/rozeviz.desktop');
  expect(await invoke(page, 'get_autostart')).toBe(false);
  expect(await invoke(page, 'set_autostart', { enabled: true })).toBeNull();
  expect(await invoke(page, 'get_autostart')).toBe(true);
  const text = readFileSync(entry, 'utf8');
  expect(text).toMatch(/^Exec="[^"]+\/rozeviz" "--minimized"$/m);
  expect(await invoke(page, 'set_autostart', { enabled: false })).toBeNull();
  expect(existsSync(entry)).toBe(false);
  expect(await invoke(page, 'get_autostart')).toBe(false);
});

test('text selected in another X client arrives as a load; the clipboard is left alone', async () => {
  const app = await start();
  const page = await app.page('index.html');
  await signIn(page);
  await page.evaluate(async () => {
    const w = window as any;
    w.__selection = [];
    for (const name of ['selection:captured', 'selection:failed'])
      await w.__SHELL__.listen(name, (r: any) => w.__selection.push([name, r.payload]));
  });
  const clipboard = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  clipboard.stdin!.end('the dispatcher’s own clipboard');
  helpers.push(clipboard);

  // Nothing selected yet in this display's PRIMARY (or an old owner gone): a clear message.
  const text =
    'Reefer load picking up in Amarillo, TX on 6/24 at 7 AM. Delivers to Tulsa, Oklahoma on 6/26. Rate is 2.80 per mile on 840 loaded miles.';
  const owner = spawn('xclip', ['-quiet', '-selection', 'primary', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin!.end(`\n  ${text}  \n`);
  helpers.push(owner);
  // The selection is there once xclip owns it.
  await expect
    .poll(async () => (await run('xclip', ['-selection', 'primary', '-o']).catch(() => ({ stdout: '' }))).stdout)
    .toContain('Amarillo');

  await press('ctrl+alt+t');
  await expect.poll(() => page.evaluate(() => (window as any).__selection), { timeout: scaled(10_000) }).toEqual([
    ['selection:captured', text],
  ]);
  await expect(page.locator('#lf-field-pickup_location')).toHaveValue('Amarillo, TX', { timeout: scaled(15_000) });
  const { stdout } = await run('xclip', ['-selection', 'clipboard', '-o']);
  expect(stdout).toBe('the dispatcher’s own clipboard');
});

test('a combination recorded in the settings is rebound at once', async () => {
  const app = await start();
  const page = await app.page('index.html');
  await signIn(page);
  await chooseMicrophone(page);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: /Shortcuts & startup/ }).click();
  const key = page.getByRole('button', { name: 'Change shortcut for Start / stop recording' });
  await expect(key).toHaveText('Ctrl+Alt+R');
  // Keyboard alone: Enter starts recording, Escape cancels it without closing the settings.
  await key.focus();
  await page.keyboard.press('Enter');
  await expect(key).toHaveText('Press keys…');
  await page.keyboard.press('Escape');
  await expect(key).toHaveText('Ctrl+Alt+R');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+Alt+KeyQ');
  await expect(key).toHaveText('Ctrl+Alt+Q');
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: resolve(SHOTS, 'shortcut-settings.png') });
  const [win] = await visibleWindows('RozevIZ', app.proc.pid);
  await run('xdotool', ['windowsize', win!, '420', '520']);
  await page.waitForTimeout(500);
  await key.click();
  await page.keyboard.press('Shift+KeyQ');
  await page.screenshot({ path: resolve(SHOTS, 'shortcut-settings-narrow.png') });
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('navigation', { name: 'Settings sections' })).toHaveCount(0);
  expect(JSON.parse(readFileSync(join(app.profile.home, '.config/rud.ozevidi.rud/preferences.json'), 'utf8'))).toEqual({
    shortcuts: { toggle_recording: 'Ctrl+Alt+KeyQ' },
    close_to_tray: true,
  });

  await press('ctrl+alt+r');
  await new Promise((r) => setTimeout(r, 1000));
  expect(await invoke(page, 'is_capture_running')).toBe(false);
  await press('ctrl+alt+q');
  await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(20_000) }).toBe(true);
  await press('ctrl+alt+q');
  await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(10_000) }).toBe(false);
});

// The tray icon: the app's 22-pixel window docked in the tray host; its place on the screen.
async function trayIcon(): Promise<{ x: number; y: number }> {
  return until('the tray icon', 10_000, async () => {
    const { stdout } = await run('xwininfo', ['-root', '-tree']);
    const m = /"rozeviz": \("rozeviz" "rozeviz"\)\s+22x22\+\S+\s+\+(\d+)\+(\d+)/.exec(stdout);
    return m ? { x: Number(m[1]), y: Number(m[2]) } : undefined;
  });
}

async function openTrayMenu(icon: { x: number; y: number }, shot: string) {
  await run('xdotool', ['mousemove', String(icon.x + 11), String(icon.y + 11), 'click', '3']);
  await new Promise((r) => setTimeout(r, 500));
  mkdirSync(SHOTS, { recursive: true });
  await run('import', ['-window', 'root', '-crop', '420x200+860+0', resolve(SHOTS, shot)]);
}

test.describe('with a tray', () => {
  test('the tray menu shows the shortcuts, and its record item starts and stops a capture', async () => {
    const app = await start();
    const page = await app.page('index.html');
    await signIn(page);
    await chooseMicrophone(page);
    const icon = await trayIcon();
    await openTrayMenu(icon, 'tray-menu.png');
    await run('xdotool', ['key', 'Down', 'Return']);
    await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(20_000) }).toBe(true);
    await openTrayMenu(icon, 'tray-menu-recording.png');
    await run('xdotool', ['key', 'Down', 'Return']);
    await expect.poll(() => invoke(page, 'is_capture_running'), { timeout: scaled(10_000) }).toBe(false);
  });

  test.beforeAll(() => execFileSync('bash', [`${__dirname}/../../scripts/headless-session`, 'tray-start', SESSION!]));
  test.afterAll(() => execFileSync('bash', [`${__dirname}/../../scripts/headless-session`, 'tray-stop', SESSION!]));

  test('a second launch with --action=show_main raises the hidden window', async () => {
    const app = await start({ args: ['--minimized'] });
    await app.page('index.html');
    await new Promise((r) => setTimeout(r, 800));
    expect(await app.visibility('index.html')).toBe('hidden');
    const second = await launchAndWait(['--action=show_main'], app.profile);
    expect(second.code).toBe(0);
    await expect.poll(() => app.visibility('index.html')).toBe('visible');
  });
});
