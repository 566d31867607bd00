// Global shortcuts end to end: the time from an XTest key press to the page hearing
// capture:state {running: true} (the page's listener starts the capture as the main
// page does, with a token the loopback speech address refuses, so each capture ends by
// itself), and from the read-selection press to selection:captured with an
// xclip-owned PRIMARY selection.
//   node bench/app/shortcuts.mjs APP_BINARY [PRESSES]
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { launch, sleep, stats } from './harness.mjs';

const app = process.argv[2];
const presses = Number(process.argv[3] ?? 30);
if (!app) {
  console.error('usage: node bench/app/shortcuts.mjs APP_BINARY [PRESSES]');
  process.exit(2);
}
// Nothing listens there: a capture starts, fails to connect and ends by itself.
process.env.ROZEVIZ_LISTEN_URL = 'ws://127.0.0.1:9/v1/listen';
const now = () => performance.timeOrigin + performance.now();

const keyboard = spawn('xdotool', ['-'], { stdio: ['pipe', 'ignore', 'ignore'] });
const press = (combo) => {
  const at = now();
  keyboard.stdin.write(`key ${combo}\n`);
  return at;
};
const owner = spawn('xclip', ['-quiet', '-selection', 'primary', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
owner.stdin.end('Reefer load picking up in Amarillo, TX, delivers to Tulsa, OK. Rate 2.80 per mile.');

const { browser, page, stop } = await launch(app, 9501);
try {
  const mic = await page.evaluate(async () => {
    const w = window;
    w.__marks = { running: [], selection: [] };
    const stamp = () => performance.timeOrigin + performance.now();
    const devices = await w.__SHELL__.invoke('list_devices', {});
    const mic = devices.find((d) => d.device_type === 'microphone');
    await w.__SHELL__.listen('capture:state', (r) => r.payload.running && w.__marks.running.push(stamp()));
    await w.__SHELL__.listen('selection:captured', () => w.__marks.selection.push(stamp()));
    await w.__SHELL__.listen('shortcut:toggle-recording', () =>
      w.__SHELL__
        .invoke('start_capture_cmd', { deviceId: mic.id, mixSystemAudio: false, deepgramToken: 'bench', captureId: null })
        .catch(() => {}),
    );
    return mic?.id ?? null;
  });
  if (!mic) throw new Error('no microphone in this session');
  await sleep(500);

  const measure = async (combo, mark) => {
    const delays = [];
    for (let i = 0; i < presses; i++) {
      while (await page.evaluate(() => window.__SHELL__.invoke('is_capture_running', {}))) await sleep(20);
      const before = await page.evaluate((m) => window.__marks[m].length, mark);
      const at = press(combo);
      let arrived;
      for (let t = 0; t < 300 && arrived === undefined; t++) {
        arrived = await page.evaluate(([m, n]) => window.__marks[m][n], [mark, before]);
        if (arrived === undefined) await sleep(5);
      }
      delays.push(arrived === undefined ? null : arrived - at);
      await sleep(150);
    }
    return delays;
  };
  const f = (xs) => {
    const s = stats(xs);
    const lost = xs.filter((x) => x == null).length;
    return `median ${s.median.toFixed(1)} ms, p99 ${s.p99.toFixed(1)} ms (min ${s.min.toFixed(1)}, max ${s.max.toFixed(1)}; ${xs.length - lost}/${xs.length} arrived)`;
  };
  console.log(`toggle-recording press -> capture:state running on the page: ${f(await measure('ctrl+alt+r', 'running'))}`);
  console.log(`read-selection press -> selection:captured on the page: ${f(await measure('ctrl+alt+t', 'selection'))}`);
  await browser.close();
} finally {
  keyboard.stdin.end();
  owner.kill();
  await stop();
}
