import { test, expect, type Page } from '@playwright/test';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, sendCloseRequest, visibleWindows, type RunningApp } from '../support/app';
import { LISTEN_URL, SPEECH } from '../support/ports';
import { scaled } from '../support/time';

let app: RunningApp;
let main: Page;
let widget: Page;

test.beforeAll(async () => {
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  main = await app.page('index.html');
  widget = await app.page('widget.html');
});
test.afterAll(async () => app?.stop());

async function speech(method: string, path: string, body?: unknown) {
  const r = await fetch(`${SPEECH}${path}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  expect(r.ok).toBe(true);
  return r.json();
}

// Every page records the capture events it receives, with the time they arrived.
async function record(page: Page) {
  await page.evaluate(async () => {
    const w = window as any;
    // Listening once is enough: a later test starts from an empty record.
    if (w.__events) {
      w.__events = [];
      return;
    }
    w.__events = [];
    for (const name of ['capture:state', 'capture:error', 'transcript:chunk', 'transcript:complete', 'audio:level']) {
      await w.__SHELL__.listen(name, (r: any) => w.__events.push({ name, payload: r.payload, at: Date.now() }));
    }
  });
}
const events = (page: Page, name?: string) =>
  page.evaluate((n) => (window as any).__events.filter((e: any) => !n || e.name === n), name);

// A tone of `seconds` to play into the virtual microphone, and the speech service scripted
// afresh to answer it with `results`; returns the tone's path.
async function scriptedTone(seconds: number, results: object[]): Promise<string> {
  const tone = join(mkdtempSync(join(tmpdir(), 'rozeviz-audio-')), 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', String(seconds), 'sine', '440', 'vol', '0.5']);
  await speech('DELETE', '/devstack/v1/speech/sessions');
  await speech('DELETE', '/devstack/v1/speech/script');
  await speech('POST', '/devstack/v1/speech/script', { results });
  return tone;
}

test('a capture streams the virtual microphone to the speech service and every page hears the transcript', async () => {
  const tone = await scriptedTone(4, [
    { after_bytes: 16000, text: 'Picks up in Dallas', is_final: false, confidence: 0.7 },
    { after_bytes: 32000, text: 'Picks up in Dallas, Texas.', is_final: true },
    { after_bytes: 64000, text: 'Delivers to Atlanta.', is_final: true },
  ]);
  await record(main);
  await record(widget);

  const devices = await main.evaluate(() => (window as any).__SHELL__.invoke('list_devices', {}));
  const mic = devices.find((d: any) => d.device_type === 'microphone' && /Virtual_Mic/.test(d.name));
  expect(mic, JSON.stringify(devices)).toBeTruthy();
  expect(devices[devices.length - 1]).toEqual({ id: 'system:default', name: 'System Audio (All Apps)', device_type: 'system' });

  const player = spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
  const played = new Promise((r) => player.once('exit', r));
  try {
    const started = await main.evaluate(
      (id) =>
        (window as any).__SHELL__.invoke('start_capture_cmd', {
          deviceId: id,
          mixSystemAudio: false,
          deepgramToken: 'devstack-token',
          captureId: 'e2e-capture-1',
        }),
      mic.id,
    );
    expect(started).toBeNull();
    // A second start while one runs is refused.
    await expect(
      main.evaluate(
        (id) =>
          (window as any).__SHELL__.invoke('start_capture_cmd', { deviceId: id, mixSystemAudio: false, deepgramToken: 'x' }),
        mic.id,
      ),
    ).rejects.toThrow('Capture already running');

    for (const page of [main, widget]) {
      await expect
        .poll(async () => (await events(page, 'transcript:chunk')).filter((e: any) => e.payload.is_final).length, {
          timeout: scaled(20_000),
        })
        .toBe(2);
    }
    const chunks = (await events(main, 'transcript:chunk')).map((e: any) => e.payload);
    expect(chunks.some((c: any) => !c.is_final && c.text === 'Picks up in Dallas')).toBe(true);
    expect(chunks.every((c: any) => typeof c.timestamp === 'number' && typeof c.confidence === 'number')).toBe(true);
  } finally {
    await played;
  }

  // Levels moved while the tone played, and fall once it has stopped.
  const levels = await events(main, 'audio:level');
  expect(levels.length).toBeGreaterThan(10);
  expect(levels.every((e: any) => e.payload.source === 'mic' && e.payload.bars.length === 24)).toBe(true);
  expect(Math.max(...levels.flatMap((e: any) => e.payload.bars))).toBeGreaterThan(0.1);
  await expect
    .poll(async () => Math.max(...(await events(main, 'audio:level')).slice(-5).flatMap((e: any) => e.payload.bars)), {
      timeout: scaled(10_000),
    })
    .toBeLessThan(0.05);

  // Stop: running false at once, then the whole final transcript.
  const stopAt = Date.now();
  expect(await main.evaluate(() => (window as any).__SHELL__.invoke('stop_capture', {}))).toBeNull();
  await expect.poll(async () => (await events(main, 'transcript:complete')).length, { timeout: scaled(15_000) }).toBe(1);
  const ordered = (await events(main)).filter((e: any) => e.name === 'capture:state' || e.name === 'transcript:complete');
  expect(ordered.map((e: any) => [e.name, e.payload])).toEqual([
    ['capture:state', { running: true, deviceId: mic.id, mixSystemAudio: false }],
    ['capture:state', { running: false }],
    ['transcript:complete', { text: 'Picks up in Dallas, Texas. Delivers to Atlanta.' }],
  ]);
  expect(ordered[1].at - stopAt).toBeLessThan(1000);
  expect(await main.evaluate(() => (window as any).__SHELL__.invoke('is_capture_running', {}))).toBe(false);

  // What reached the service: 16 kHz mono 16-bit PCM of the tone, then CloseStream.
  const [session] = await speech('GET', '/devstack/v1/speech/sessions');
  expect(session.authorization).toMatch(/^(Token|Bearer)$/);
  expect(session.query.encoding).toBe('linear16');
  expect(session.query.sample_rate).toBe('16000');
  expect(session.query.channels).toBe('1');
  expect(session.query.tag).toBe('e2e-capture-1');
  expect(session.dominant_hz).toBeGreaterThan(435);
  expect(session.dominant_hz).toBeLessThan(445);
  expect(session.rms).toBeGreaterThan(0.05);
  expect(session.close_stream).toBe(true);
});

test('a result with one very long word reaches the pages whole, and the words after it too', async () => {
  // The service repeats each word in its list of words, plain and punctuated: a 3 MiB word
  // makes a message of more than 9 MiB.
  const word = 'x'.repeat(3 * 1024 * 1024);
  const tone = await scriptedTone(3, [
    { after_bytes: 16000, text: word, is_final: true },
    { after_bytes: 32000, text: 'Delivers to Atlanta.', is_final: true },
  ]);
  await record(main);
  const devices = await main.evaluate(() => (window as any).__SHELL__.invoke('list_devices', {}));
  const mic = devices.find((d: any) => d.device_type === 'microphone' && /Virtual_Mic/.test(d.name));
  const player = spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
  const played = new Promise((r) => player.once('exit', r));
  try {
    await main.evaluate(
      (id) =>
        (window as any).__SHELL__.invoke('start_capture_cmd', {
          deviceId: id,
          mixSystemAudio: false,
          deepgramToken: 'devstack-token',
          captureId: 'e2e-capture-long-word',
        }),
      mic.id,
    );
    await expect
      .poll(async () => (await events(main, 'transcript:chunk')).filter((e: any) => e.payload.is_final).length, {
        timeout: scaled(30_000),
      })
      .toBe(2);
    const finals = await main.evaluate(() =>
      (window as any).__events.filter((e: any) => e.name === 'transcript:chunk' && e.payload.is_final).map((e: any) => e.payload.text.length),
    );
    expect(finals).toEqual([word.length, 'Delivers to Atlanta.'.length]);
  } finally {
    await main.evaluate(() => (window as any).__SHELL__.invoke('stop_capture', {}));
    await played;
  }
});

test('closing the main window during a capture quits at once with exit code 0', async () => {
  const running = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  try {
    const page = await running.page('index.html');
    const devices = await page.evaluate(() => (window as any).__SHELL__.invoke('list_devices', {}));
    const mic = devices.find((d: any) => /Virtual_Mic/.test(d.name));
    await page.evaluate(
      (id) =>
        (window as any).__SHELL__.invoke('start_capture_cmd', { deviceId: id, mixSystemAudio: false, deepgramToken: 't' }),
      mic.id,
    );
    await expect.poll(() => page.evaluate(() => (window as any).__SHELL__.invoke('is_capture_running', {}))).toBe(true);
    await new Promise((r) => setTimeout(r, 500));
    const [id] = await visibleWindows('RozevIZ', running.proc.pid);
    await sendCloseRequest(id!);
    expect(await running.exited).toBe(0);
  } finally {
    await running.stop();
  }
});
