// The floating widget's figures in the real app:
//   1. time from a toggle_widget call (made by the main page) to the widget's first frame
//      painted after it shows, over several show/hide rounds;
//   2. the proportional memory (PSS) of the widget page's renderer process, idle and
//      while a capture streams audio (levels and transcript reaching the widget).
// The widget's renderer is found by a short 64 MiB mark the widget page allocates.
// Part 2 needs the speech stand-in (devstack/start); take /tmp/rozeviz-e2e.lock around it.
//   node bench/app/widget.mjs APP_BINARY
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, sleep, stats } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/widget.mjs APP_BINARY');
  process.exit(2);
}
const ROUNDS = Number(process.env.WIDGET_ROUNDS ?? '15');
const SPEECH = `http://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}`;
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;

function renderers() {
  const out = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      out.set(Number(pid), Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024);
    } catch {}
  }
  return out;
}

const { proc, browser, page: main, stop } = await launch(app, 9460);
try {
  let widget;
  for (let i = 0; i < 200 && !widget; i++) {
    widget = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().endsWith('/widget.html'));
    if (!widget) await sleep(25);
  }
  await widget.waitForLoadState('load');
  const toggle = () => main.evaluate(() => window.__SHELL__.invoke('toggle_widget', {}));

  // 1. Toggle to painted.
  await widget.evaluate(() => {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible')
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__painted = Date.now())));
    });
  });
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    await widget.evaluate(() => (window.__painted = 0));
    const t0 = await main.evaluate(() => {
      const t = Date.now();
      window.__SHELL__.invoke('toggle_widget', {});
      return t;
    });
    let painted = 0;
    for (let k = 0; k < 400 && !painted; k++) {
      painted = await widget.evaluate(() => window.__painted);
      if (!painted) await sleep(5);
    }
    if (painted) times.push(painted - t0);
    await toggle(); // hidden again
    await sleep(150);
  }
  const fmt = (o) => `min ${o.min} ms, median ${o.median} ms, max ${o.max} ms`;
  console.log(`toggle_widget -> widget painted (${times.length} shows; the first places it): ${fmt(stats(times))}`);
  await toggle();
  await sleep(1500);

  // 2. Which renderer is the widget's.
  const before = renderers();
  await widget.evaluate(() => {
    window.__mark = new Uint8Array(64 * 1024 * 1024).fill(1);
  });
  await sleep(300);
  const after = renderers();
  let pid = null;
  for (const [p, pss] of after) if (pss - (before.get(p) ?? 0) > 48) pid = p;
  await widget.evaluate(() => {
    window.__mark = null;
  });
  if (pid === null) throw new Error('could not tell the widget renderer');
  const shared = renderers().size < 3 ? ' (the engine may share it with another page)' : '';
  // Let the mark be collected before reading the idle figure.
  const cdp = await widget.context().newCDPSession(widget);
  await cdp.send('HeapProfiler.collectGarbage');
  await sleep(1500);
  const idle = [];
  for (let i = 0; i < 5; i++) {
    idle.push(renderers().get(pid));
    await sleep(200);
  }
  console.log(`widget renderer PSS, idle and shown${shared}: ${stats(idle).median.toFixed(1)} MiB`);

  // Capture: the speech stand-in streams a scripted call; the widget gets levels and text.
  let captureFigure = 'skipped (the speech stand-in is not running)';
  try {
    await fetch(`${SPEECH}/devstack/v1/speech/script`, { method: 'DELETE' });
    await fetch(`${SPEECH}/devstack/v1/speech/script`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        results: Array.from({ length: 30 }, (_, i) => ({ after_bytes: 16000 * (i + 1), text: `Utterance number ${i} about a reefer load.`, is_final: true })),
      }),
    });
    const dir = mkdtempSync(join(tmpdir(), 'rozeviz-widget-bench-'));
    const tone = join(dir, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', '20', 'sine', '330', 'vol', '0.5']);
    const devices = await main.evaluate(() => window.__SHELL__.invoke('list_devices', {}));
    const mic = devices.find((d) => d.device_type === 'microphone');
    const player = spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
    await main.evaluate(
      (id) => window.__SHELL__.invoke('start_capture_cmd', { deviceId: id, mixSystemAudio: false, deepgramToken: 'devstack-token', captureId: 'bench-widget' }),
      mic.id,
    );
    const during = [];
    for (let i = 0; i < 30; i++) {
      await sleep(500);
      during.push(renderers().get(pid));
    }
    await main.evaluate(() => window.__SHELL__.invoke('stop_capture', {}));
    player.kill();
    const s = stats(during);
    captureFigure = `median ${s.median.toFixed(1)} MiB, max ${s.max.toFixed(1)} MiB over 15 s`;
  } catch (e) {
    captureFigure = `failed: ${e.message}`;
  }
  console.log(`widget renderer PSS during a capture: ${captureFigure}`);
  await browser.close();
} finally {
  await stop();
}
void proc;
