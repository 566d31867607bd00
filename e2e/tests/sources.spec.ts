// Both sides of the call: what plays on the computer (the `spk` sink's monitor), the
// microphone mixed with it, the per-source meters, and the check-in with its chime.
import { test, expect, type Page } from '@playwright/test';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launchApp, visibleWindows, type RunningApp } from '../support/app';
import { LISTEN_URL, SPEECH } from '../support/ports';
import { scaled } from '../support/time';

const dir = mkdtempSync(join(tmpdir(), 'rozeviz-sources-'));

async function speech(method: string, path: string) {
  const r = await fetch(`${SPEECH}${path}`, { method });
  expect(r.ok).toBe(true);
  return r.json();
}
const lastSession = async () => (await speech('GET', '/devstack/v1/speech/sessions')).at(-1);

function toneFile(hz: number, seconds: number): string {
  const file = join(dir, `tone-${hz}-${seconds}.wav`);
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', file, 'synth', String(seconds), 'sine', String(hz), 'vol', '0.4']);
  return file;
}
function play(device: 'spk' | 'micfeed', file: string): Promise<unknown> {
  const player = spawn('paplay', ['-d', device, file], { stdio: 'ignore' });
  return new Promise((r) => player.once('exit', r));
}

async function record(page: Page) {
  await page.evaluate(async () => {
    const w = window as any;
    w.__events = [];
    if (w.__recording) return; // listening already: only the list starts again
    w.__recording = true;
    for (const name of ['capture:state', 'capture:error', 'transcript:complete', 'capture:check-in']) {
      await w.__SHELL__.listen(name, (r: any) => w.__events.push({ name, payload: r.payload }));
    }
  });
}
const events = (page: Page) => page.evaluate(() => (window as any).__events.map((e: any) => [e.name, e.payload]));
const invoke = (page: Page, cmd: string, args: object = {}) =>
  page.evaluate(([c, a]) => (window as any).__SHELL__.invoke(c, a), [cmd, args] as const);
const start = (page: Page, deviceId: string, mixSystemAudio: boolean) =>
  invoke(page, 'start_capture_cmd', { deviceId, mixSystemAudio, deepgramToken: 'devstack-token' });
// Stops, and waits until the capture has ended: the session closed, and its last event
// (the completion, or the error) has reached the page.
async function stopAndSettle(page: Page) {
  expect(await invoke(page, 'stop_capture')).toBeNull();
  await expect.poll(async () => (await lastSession()).open, { timeout: scaled(15_000) }).toBe(false);
  const ended = async () =>
    (await events(page)).some(([name]: [string]) => name === 'transcript:complete' || name === 'capture:error');
  await expect.poll(ended, { timeout: scaled(15_000) }).toBe(true);
}
const near = (peaks: { hz: number }[], hz: number) => peaks.some((p) => Math.abs(p.hz - hz) <= 8);

test.describe('capture sources', () => {
  let app: RunningApp;
  let main: Page;
  let mic: string;

  test.beforeAll(async () => {
    app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
    main = await app.page('index.html');
    const devices = await invoke(main, 'list_devices');
    mic = devices.find((d: any) => /Virtual_Mic/.test(d.name)).id;
  });
  test.afterAll(async () => app?.stop());
  test.beforeEach(async () => {
    await speech('DELETE', '/devstack/v1/speech/sessions');
    await speech('DELETE', '/devstack/v1/speech/script');
    await record(main);
  });

  test('what plays on the computer reaches the speech service through "system:default"', async () => {
    const played = play('spk', toneFile(440, 4));
    expect(await start(main, 'system:default', false)).toBeNull();
    await played;
    await stopAndSettle(main);
    const session = await lastSession();
    expect(session.dominant_hz).toBeGreaterThan(435);
    expect(session.dominant_hz).toBeLessThan(445);
    expect(session.rms).toBeGreaterThan(0.05);
    expect(await events(main)).toEqual([
      ['capture:state', { running: true, deviceId: 'system:default', mixSystemAudio: false }],
      ['capture:state', { running: false }],
      ['transcript:complete', { text: '' }],
    ]);
  });

  test('mixed: both sides are in one stream, and each meter moves with its own source', async () => {
    // The options panel's meters show while the capture runs.
    // Opened from the script: the sign-in dialog covers the screen of a signed-out page.
    await main.evaluate(() =>
      Array.from(document.querySelectorAll('button'))
        .find((b) => b.textContent?.includes('Audio source & options'))
        ?.click(),
    );
    expect(await start(main, mic, true)).toBeNull();
    await expect(main.getByTestId('source-meter-mic')).toHaveText('Microphone');
    await expect(main.getByTestId('source-meter-system')).toHaveText('System Audio');
    const level = (source: string) =>
      main.evaluate(
        (s) =>
          Math.max(
            // The meter draws a bar's height as a vertical scale of the full-height bar.
            ...Array.from(document.querySelectorAll(`[data-testid="source-meter-${s}"] [role=img] > span`)).map(
              (b) => Number(/scaleY\(([\d.e-]+)\)/.exec((b as HTMLElement).style.transform)?.[1] ?? 0.02) * 100,
            ),
          ),
        source,
      );

    const micOnly = play('micfeed', toneFile(1000, 3));
    await expect.poll(() => level('mic'), { timeout: scaled(10_000) }).toBeGreaterThan(20);
    expect(await level('system')).toBeLessThan(5);  // nothing plays on the computer
    await micOnly;
    const sysOnly = play('spk', toneFile(440, 3));
    await expect.poll(() => level('system'), { timeout: scaled(10_000) }).toBeGreaterThan(20);
    // The microphone's meter falls back once its tone has left the sound server.
    await expect.poll(() => level('mic'), { timeout: scaled(5_000) }).toBeLessThan(5);
    expect(await level('system')).toBeGreaterThan(20);
    await main.screenshot({ path: join(__dirname, '../test-results/sources-meters.png') });
    await sysOnly;

    await Promise.all([play('micfeed', toneFile(1000, 3)), play('spk', toneFile(440, 3))]);
    await stopAndSettle(main);
    const session = await lastSession();
    expect(near(session.peaks, 1000), JSON.stringify(session.peaks)).toBe(true);
    expect(near(session.peaks, 440), JSON.stringify(session.peaks)).toBe(true);
    await expect(main.getByTestId('source-meters')).toHaveCount(0);
  });

  test('mixed with a microphone that fails at start: the system side streams, the error comes at the stop', async () => {
    const played = play('spk', toneFile(440, 3));
    expect(await start(main, 'mic:9', true)).toBeNull();
    await played;
    expect(await invoke(main, 'is_capture_running')).toBe(true);
    await stopAndSettle(main);
    const session = await lastSession();
    expect(Math.abs(session.dominant_hz - 440)).toBeLessThan(5);
    const seen = await events(main);
    expect(seen.slice(0, 2), JSON.stringify(seen)).toEqual([
      ['capture:state', { running: true, deviceId: 'mic:9', mixSystemAudio: true }],
      ['capture:state', { running: false }],
    ]);
    expect(seen.length).toBe(3);
    const [name, text] = seen[2];
    expect(name).toBe('capture:error');
    expect(text).toMatch(/^That microphone is no longer available \(input 10 of \d+\)\./);
  });
});

test.describe('the page after a failed capture', () => {
  let app: RunningApp;
  test.afterAll(async () => app?.stop());

  // A capture that fails sends no completion; the page must not wait for one, or it
  // swallows the next capture's own (here: the service ends the stream itself).
  test("a refused capture leaves the next capture's final text to replace the transcript", async () => {
    app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
    const main = await app.page('index.html');
    await speech('DELETE', '/devstack/v1/speech/script');
    await record(main);
    expect(await start(main, 'speaker:1', false)).toBeNull();
    await expect.poll(async () => (await events(main)).length, { timeout: scaled(15_000) }).toBe(3);
    expect((await events(main))[1]).toEqual(['capture:error', 'Unknown device: speaker:1']);

    const r = await fetch(`${SPEECH}/devstack/v1/speech/script`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        results: [
          { after_ms: 300, text: 'Picks up in Dallas.', is_final: true },
          { after_ms: 600, text: 'and deliv', is_final: false },
        ],
        close: { code: 1011, reason: 'timeout', after_ms: 1500 },
      }),
    });
    expect(r.ok).toBe(true);
    const devices = await invoke(main, 'list_devices');
    expect(await start(main, devices.find((d: any) => /Virtual_Mic/.test(d.name)).id, false)).toBeNull();
    const transcript = main.getByTestId('live-transcript');
    await expect(transcript).toContainText('and deliv', { timeout: scaled(10_000) });
    await expect.poll(async () => (await events(main)).length, { timeout: scaled(15_000) }).toBe(7);
    await expect(transcript).toHaveText('Picks up in Dallas.');
  });
});

const run = promisify(execFile);
// The urgency hint, or the EWMH state (a window manager may keep that state off a window
// that already has the focus, as openbox does).
async function demandsAttention(windowId: string): Promise<boolean> {
  const { stdout } = await run('xprop', ['-id', windowId, '_NET_WM_STATE', 'WM_HINTS']);
  return stdout.includes('_NET_WM_STATE_DEMANDS_ATTENTION') || stdout.includes('urgency hint bit is set');
}

test('the check-in asks with a chime, keeps listening when answered, and stops the capture when not', async () => {
  // Asked after 2 s of capture, 3 s to answer.
  const app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL, ROZEVIZ_TEST_CHECK_IN: '2/3' } });
  try {
    const main = await app.page('index.html');
    await speech('DELETE', '/devstack/v1/speech/sessions');
    await record(main);
    // What plays is captured, so the service hears the chime itself.
    expect(await start(main, 'system:default', false)).toBeNull();
    const question = main.getByRole('alertdialog', { name: 'Still on the call?' });
    await expect(question).toBeVisible({ timeout: scaled(10_000) });
    await expect(question).toContainText(/It will stop in [0-3]s unless you say you're still on the call\./);
    const [windowId] = await visibleWindows('RozevIZ', app.proc.pid);
    await expect.poll(() => demandsAttention(windowId!)).toBe(true);
    await main.getByRole('button', { name: 'Keep listening' }).click();
    await expect(question).toBeHidden();
    await expect.poll(() => demandsAttention(windowId!)).toBe(false);

    // Asked again 2 s after the answer; nobody answers this time.
    await expect(question).toBeVisible({ timeout: scaled(10_000) });
    await expect(main.getByText('Stopped listening')).toBeVisible({ timeout: scaled(10_000) });
    await expect.poll(async () => (await events(main)).length, { timeout: scaled(15_000) }).toBeGreaterThanOrEqual(7);
    expect((await events(main)).slice(0, 6)).toEqual([
      ['capture:state', { running: true, deviceId: 'system:default', mixSystemAudio: false }],
      ['capture:check-in', { state: 'asking', answerWithinSeconds: 3 }],
      ['capture:check-in', { state: 'answered' }],
      ['capture:check-in', { state: 'asking', answerWithinSeconds: 3 }],
      ['capture:check-in', { state: 'stopped' }],
      ['capture:state', { running: false }],
    ]);
    await main.screenshot({ path: join(__dirname, '../test-results/check-in-stopped.png') });
    await main.getByRole('button', { name: 'OK' }).click();

    await expect.poll(async () => (await lastSession()).open, { timeout: scaled(15_000) }).toBe(false);
    const session = await lastSession();
    expect(near(session.peaks, 880), JSON.stringify(session.peaks)).toBe(true);
    expect(near(session.peaks, 1318.5), JSON.stringify(session.peaks)).toBe(true);
    expect(app.stderr()).not.toContain('[chime] could not play');
  } finally {
    await app.stop();
  }
});
