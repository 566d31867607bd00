// The floating widget in the real app: opened from the account menu and by a second
// launch, placed at the right edge of the virtual screen, dragged and found there again
// after a restart; a capture started from its orb; the load mirrored both ways and the
// driver message copied from it. Screenshots go beside the test's other output.
import { test, expect, type Page } from '@playwright/test';
import { readClipboard } from '../support/clipboard';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { LISTEN_URL, signUp, speech } from '../support/dispatcher';
import { launchAndWait, launchApp, newProfile, sendCloseRequest, until, type RunningApp } from '../support/app';
import { scaled } from '../support/time';

const run = promisify(execFile);
const SHOTS = resolve(__dirname, '../test-results/widget');
// The test session's virtual screen.
const SCREEN = { w: 1280, h: 800 };

const UTTERANCES = [
  "Hey, it's Tom at Blue Ridge Brokerage. I've got a reefer load picking up in Amarillo, TX on 6/24 at 7 AM, FCFS 7 AM to 11 AM.",
  'Then it delivers to Tulsa, Oklahoma on Thursday 6/26 at 6 AM, appointment.',
  "It's 43,000 pounds of frozen chicken. Rate is 2.80 per mile on 840 loaded miles.",
];

const apps: RunningApp[] = [];
test.afterEach(async () => {
  for (const a of apps.splice(0)) await a.stop();
});

async function start(profile = newProfile()) {
  const app = await launchApp({ profile, env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  apps.push(app);
  return { app, main: await app.page('index.html'), widget: await app.page('widget.html') };
}

async function shot(page: Page, name: string) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The mapped windows of the app as X11 sees them; the widget is the one that is not
// the 800×600 main window.
async function windowBoxes(pid: number): Promise<(Box & { id: string })[]> {
  let ids: string[];
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--all', '--pid', String(pid), '--name', '^RozevIZ$']);
    ids = stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
  const boxes = [];
  for (const id of ids) {
    const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
    const v = Object.fromEntries(stdout.split('\n').filter(Boolean).map((l) => l.split('='))) as Record<string, string>;
    boxes.push({ id, x: Number(v.X), y: Number(v.Y), w: Number(v.WIDTH), h: Number(v.HEIGHT) });
  }
  return boxes;
}

async function widgetBox(pid: number): Promise<Box | undefined> {
  const box = (await windowBoxes(pid)).find((b) => b.w <= 400);
  return box && { x: box.x, y: box.y, w: box.w, h: box.h };
}

// Quits the way a dispatcher does, by closing the main window, so the pages' storage is
// written out.
async function quit(app: RunningApp) {
  const main = (await windowBoxes(app.proc.pid!)).find((b) => b.w > 400);
  await sendCloseRequest(main!.id);
  expect(await app.exited).toBe(0);
}

const invoke = (page: Page, command: string, args: object = {}) =>
  page.evaluate(([c, a]) => (window as any).__SHELL__.invoke(c, a), [command, args] as const);

async function openFromMenu(main: Page) {
  await main.getByRole('button', { name: 'Account and settings' }).click();
  await main.getByRole('menuitem', { name: /Floating widget/ }).click();
}

async function scriptCall() {
  await speech('DELETE', '/devstack/v1/speech/sessions');
  await speech('DELETE', '/devstack/v1/speech/script');
  await speech('POST', '/devstack/v1/speech/script', {
    results: UTTERANCES.map((text, i) => ({ after_bytes: 32000 * (i + 1), text, is_final: true })),
  });
  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-widget-'));
  const tone = join(dir, 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', '6', 'sine', '330', 'vol', '0.5']);
  const player = spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
  return new Promise((r) => player.once('exit', r));
}

test('the account menu opens the widget at the right edge; dragged, it comes back there after a restart', async () => {
  test.setTimeout(scaled(120_000));
  const profile = newProfile();
  let { app, main, widget } = await start(profile);
  await signUp(main, `widget-${Date.now()}@example.test`, 'haul-it-42');

  await openFromMenu(main);
  const first = { x: SCREEN.w - 248, y: (SCREEN.h - 240) / 2, w: 240, h: 240 };
  await expect.poll(() => widgetBox(app.proc.pid!)).toEqual(first);
  expect(await invoke(widget, 'is_widget_visible')).toBe(true);
  expect(await invoke(widget, 'get_widget_position')).toEqual({
    x: first.x, y: first.y, screen_w: SCREEN.w, screen_h: SCREEN.h, uses_layer_shell: false,
  });
  await widget.hover('.wf-stage');
  await shot(widget, 'orb-hover');

  // Dragged by a corner of the stage with the real pointer.
  const from = { x: first.x + 12, y: first.y + 12 };
  await run('xdotool', ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
  for (const step of [20, 60, 120, 200]) {
    await run('xdotool', ['mousemove', String(from.x - step * 2), String(from.y - step)]);
    await new Promise((r) => setTimeout(r, 50));
  }
  await run('xdotool', ['mouseup', '1']);
  const dragged = { x: first.x - 400, y: first.y - 200, w: 240, h: 240 };
  await expect.poll(() => widgetBox(app.proc.pid!)).toEqual(dragged);
  await expect
    .poll(() => widget.evaluate(() => localStorage.getItem('rozeviz.widget.position')))
    .toBe(JSON.stringify({ x: dragged.x, y: dragged.y }));

  // Closing it from its own Close button, then the menu again: it stays where it was.
  await widget.hover('.wf-stage');
  await widget.getByRole('button', { name: 'Close' }).click();
  await expect.poll(() => widgetBox(app.proc.pid!)).toBeUndefined();
  await openFromMenu(main);
  await expect.poll(() => widgetBox(app.proc.pid!)).toEqual(dragged);

  // A new run places it at the right edge first; the page moves it back to where it was
  // left. A second launch with the action opens it.
  await quit(app);
  ({ app, main, widget } = await start(profile));
  await expect(main.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  expect(await invoke(widget, 'is_widget_visible')).toBe(false);
  const second = await launchAndWait(['--action', 'toggle_widget'], profile);
  expect(second.code).toBe(0);
  await expect.poll(() => widgetBox(app.proc.pid!)).toEqual(dragged);
  expect(app.stderr()).not.toContain('Widget toggle failed');
});

test('the widget mirrors the load, sends edits back to the main window and copies the driver message', async () => {
  test.setTimeout(scaled(150_000));
  const { app, main, widget } = await start();
  await signUp(main, `widget-load-${Date.now()}@example.test`, 'haul-it-42');
  await openFromMenu(main);
  await expect.poll(() => widgetBox(app.proc.pid!)).toMatchObject({ w: 240, h: 240 });

  // The orb starts a capture of its own: the source is the default one (both sides when
  // the computer has a microphone and system audio).
  await widget.evaluate(async () => {
    const w = window as any;
    w.__seen = [];
    for (const name of ['capture:state', 'capture:error']) await w.__SHELL__.listen(name, (r: any) => w.__seen.push({ name, payload: r.payload }));
  });
  const played = scriptCall();
  await widget.getByRole('button', { name: 'Start listening' }).click();
  const started = await until('the capture to start', 20_000, () =>
    widget.evaluate(() => (window as any).__seen.find((e: any) => e.name === 'capture:state' && e.payload.running)),
  );
  expect(started.payload).toMatchObject({ running: true, mixSystemAudio: true, deviceId: expect.stringMatching(/^mic:/) });
  await new Promise((r) => setTimeout(r, 1000));
  const failure = await widget.evaluate(() => (window as any).__seen.find((e: any) => e.name === 'capture:error'));
  if (failure && /System audio capture is not available/.test(String(failure.payload))) {
    // This build cannot mix in what plays on the computer yet: the rest of the road runs
    // from the main window's "Just my side".
    test.info().annotations.push({ type: 'note', description: 'system-audio mixing not built: the capture ran from the main window' });
    await played;
    await main.getByRole('button', { name: /Audio source & options/ }).click();
    await main.getByRole('radio', { name: /Just my side/ }).click();
    const chip = main.getByRole('button', { name: /Virtual_Mic/ });
    if (await chip.count()) await chip.first().click();
    const replay = scriptCall();
    await main.getByRole('button', { name: 'Start listening' }).click();
    await expect(widget.getByRole('button', { name: 'Stop listening' })).toBeVisible({ timeout: scaled(20_000) });
    await replay;
  } else {
    expect(failure).toBeUndefined();
    await expect(widget.getByRole('button', { name: 'Stop listening' })).toBeVisible({ timeout: scaled(20_000) });
    await played;
  }
  await shot(widget, 'orb-listening');
  await expect(main.locator('#lf-field-pickup_location')).toHaveValue('Amarillo, TX', { timeout: scaled(20_000) });

  // The panel shows the same load.
  await widget.hover('.wf-stage');
  await widget.getByRole('button', { name: 'Show load details' }).click();
  await expect.poll(() => widgetBox(app.proc.pid!)).toMatchObject({ w: 400, h: 680 });
  const pickup = widget.getByRole('textbox', { name: 'Pickup Location' });
  await expect(pickup).toHaveValue('Amarillo, TX', { timeout: scaled(15_000) });
  await expect(widget.getByRole('textbox', { name: 'Delivery Location' })).toHaveValue('Tulsa, OK', { timeout: scaled(20_000) });

  // Stopped from the widget's dock orb.
  await widget.getByRole('button', { name: 'Stop listening' }).click();
  await expect(widget.getByRole('button', { name: 'Start listening' })).toBeVisible({ timeout: scaled(20_000) });
  await expect(widget.getByRole('textbox', { name: 'Rate' })).toHaveValue(/\$/, { timeout: scaled(20_000) });
  await shot(widget, 'panel');

  // An edit in the widget is committed in the main window, in its canonical form.
  const rate = widget.getByRole('textbox', { name: 'Rate' });
  await rate.fill('3 per mile');
  await rate.press('Tab');
  await expect(main.locator('#lf-field-rate')).toHaveValue('$3.00/mi ($2,520 total)', { timeout: scaled(10_000) });
  await expect(rate).toHaveValue('$3.00/mi ($2,520 total)');

  // Copy from the widget.
  await widget.getByRole('button', { name: 'Copy' }).click();
  await expect(widget.getByRole('button', { name: 'Copied' })).toBeVisible();
  const clipboard = readClipboard();
  expect(clipboard).toContain('Pick up: Amarillo, TX');
  expect(clipboard).toContain('Rate: $3.00/mi ($2,520 total)');

  // A notice of the main window shows in the widget.
  await widget.getByRole('button', { name: 'Back to the mic' }).click();
  await expect.poll(() => widgetBox(app.proc.pid!)).toMatchObject({ w: 240, h: 240 });
  await main.evaluate(() =>
    (window as any).__SHELL__.emit('notice:show', { message: 'Could not save the load. Check your connection.', kind: 'error', retryable: true }),
  );
  await expect(widget.getByRole('alert')).toHaveText('Could not save the load. Check your connection.Retry');
  await shot(widget, 'orb-notice');
});

// Where the orb's centre is on the screen: the window's place plus the orb's place in it.
async function orbCentre(widget: Page, pid: number) {
  const box = await widgetBox(pid);
  const orb = await widget.locator('#wf-mic').boundingBox();
  if (!box || !orb) return undefined;
  return { x: box.x + orb.x + orb.width / 2, y: box.y + orb.y + orb.height / 2 };
}

test('the panel opens with its dock orb over the collapsed orb and closes back to the same place', async () => {
  test.setTimeout(scaled(120_000));
  const profile = newProfile();
  const { app, main, widget } = await start(profile);
  await signUp(main, `widget-place-${Date.now()}@example.test`, 'haul-it-42');
  const pid = app.proc.pid!;

  // Left where the panel has room all round: it grows around the orb and shrinks back.
  const roomy = { x: 500, y: 520, w: 240, h: 240 };
  await widget.evaluate((p) => localStorage.setItem('rozeviz.widget.position', JSON.stringify(p)), { x: roomy.x, y: roomy.y });
  await openFromMenu(main);
  await expect.poll(() => widgetBox(pid)).toEqual(roomy);
  const before = await orbCentre(widget, pid);
  for (let round = 0; round < 2; round += 1) {
    await widget.hover('.wf-stage');
    await widget.getByRole('button', { name: 'Show load details' }).click();
    await expect.poll(() => widgetBox(pid)).toEqual({ x: 420, y: 35, w: 400, h: 680 });
    await expect.poll(async () => {
      const c = await orbCentre(widget, pid);
      return c && Math.max(Math.abs(c.x - before!.x), Math.abs(c.y - before!.y));
    }).toBeLessThanOrEqual(1);
    await widget.getByRole('button', { name: 'Back to the mic' }).click();
    await expect.poll(() => widgetBox(pid)).toEqual(roomy);
    await expect.poll(async () => JSON.stringify(await orbCentre(widget, pid))).toBe(JSON.stringify(before));
  }

  // At the right edge the panel is pushed inside the screen; closing puts the orb where the
  // panel's dock orb was.
  await widget.hover('.wf-stage');
  await widget.getByRole('button', { name: 'Close' }).click();
  await expect.poll(() => widgetBox(pid)).toBeUndefined();
  await widget.evaluate(() => localStorage.removeItem('rozeviz.widget.position'));
  await invoke(widget, 'move_widget', { x: SCREEN.w - 248, y: (SCREEN.h - 240) / 2 });
  await openFromMenu(main);
  const edge = { x: SCREEN.w - 248, y: (SCREEN.h - 240) / 2, w: 240, h: 240 };
  await expect.poll(() => widgetBox(pid)).toEqual(edge);
  await widget.hover('.wf-stage');
  await widget.getByRole('button', { name: 'Show load details' }).click();
  await expect.poll(() => widgetBox(pid)).toEqual({ x: SCREEN.w - 400, y: 0, w: 400, h: 680 });
  await widget.getByRole('button', { name: 'Back to the mic' }).click();
  await expect.poll(() => widgetBox(pid)).toEqual({ x: SCREEN.w - 200 - 120, y: 680 - 75 - 120, w: 240, h: 240 });
});
