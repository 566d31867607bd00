// Both sides of the call, measured from outside the app, against the speech stand-in:
//   1. frame sizes and cadence at the socket while resampled speech plays into the virtual
//      microphone (22.05 kHz speech on a 48 kHz sink), microphone only;
//   2. the shell process's CPU while capturing mixed for MIXED_SECONDS (default 60) with a
//      tone on each side, as a share of one core: with the main window shown (its listening
//      screen is drawn in software under Xvfb, which costs far more than the audio), and
//      minimised (the capture itself: sources, mixer, socket, level reports).
// The stand-ins must be running and the session's env sourced; take /tmp/rozeviz-e2e.lock.
//   node bench/app/mixed.mjs APP_BINARY
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, sleep, startRelay, stats } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/mixed.mjs APP_BINARY');
  process.exit(2);
}
const SPEECH_PORT = Number(process.env.DEVSTACK_SPEECH_PORT ?? '54330');
const RELAY_PORT = Number(process.env.CAPTURE_RELAY_PORT ?? '54339');
const MIXED_SECONDS = Number(process.env.MIXED_SECONDS ?? '60');
const dir = mkdtempSync(join(tmpdir(), 'rozeviz-mixed-'));

function play(device, file) {
  const player = spawn('paplay', ['-d', device, file], { stdio: 'ignore' });
  return new Promise((r) => player.once('exit', r));
}
const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__SHELL__.invoke(c, a), [cmd, args]);

// utime + stime of one process, in clock ticks (100 a second on Linux).
function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

const relay = startRelay(SPEECH_PORT, RELAY_PORT);
process.env.ROZEVIZ_LISTEN_URL = `ws://127.0.0.1:${RELAY_PORT}/v1/listen`;
const { proc, page, browser, stop } = await launch(app, 9520);
try {
  const devices = await invoke(page, 'list_devices');
  const mic = devices.find((d) => /Virtual_Mic/.test(d.name)).id;

  console.log('--- 1. frames at the socket while resampled speech plays (microphone only) ---');
  const speech = join(dir, 'speech.wav');
  const words = 'Hey, it is Tom at Blue Ridge Brokerage. I have got a reefer load picking up in Amarillo, Texas. ';
  execFileSync('espeak-ng', ['-w', speech, words.repeat(3)]);
  const from = relay.sessions.length;
  await invoke(page, 'start_capture_cmd', { deviceId: mic, mixSystemAudio: false, deepgramToken: 'bench' });
  await sleep(1500);
  const speechStart = Date.now();
  await play('micfeed', speech);
  const speechEnd = Date.now();
  await invoke(page, 'stop_capture');
  await sleep(1000);
  const frames = relay.sessions[from].frames.filter((f) => f.at >= speechStart && f.at <= speechEnd);
  const sizes = stats(frames.map((f) => f.bytes));
  const seconds = (speechEnd - speechStart) / 1000;
  const tiny = frames.filter((f) => f.bytes < 64).length;
  console.log(
    `  ${frames.length} frames over ${seconds.toFixed(1)} s of speech: ${(frames.length / seconds).toFixed(1)} frames/s; ` +
      `size median ${sizes.median} bytes, p99 ${sizes.p99}, min ${sizes.min}, max ${sizes.max}; ${tiny} frames under 64 bytes`,
  );

  console.log(`--- 2. the shell process's CPU while capturing mixed for ${MIXED_SECONDS} s ---`);
  const micTone = join(dir, 'mic.wav');
  const sysTone = join(dir, 'sys.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', micTone, 'synth', String(MIXED_SECONDS), 'sine', '1000', 'vol', '0.3']);
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', sysTone, 'synth', String(MIXED_SECONDS), 'sine', '440', 'vol', '0.3']);
  for (const minimised of [false, true]) {
    if (minimised) await invoke(page, 'minimize_main');
    await invoke(page, 'start_capture_cmd', { deviceId: mic, mixSystemAudio: true, deepgramToken: 'bench' });
    await sleep(2000);
    const before = cpuTicks(proc.pid);
    const t0 = Date.now();
    await Promise.all([play('micfeed', micTone), play('spk', sysTone)]);
    const used = (cpuTicks(proc.pid) - before) / 100;
    const wall = (Date.now() - t0) / 1000;
    await invoke(page, 'stop_capture');
    await sleep(1500);
    console.log(
      `  window ${minimised ? 'minimised' : 'shown'}: ${used.toFixed(2)} s of CPU in ${wall.toFixed(1)} s: ` +
        `${((100 * used) / wall).toFixed(2)} % of one core (shell process only, web engine processes excluded)`,
    );
  }
} finally {
  await browser.close().catch(() => {});
  await stop();
  await relay.close();
}
