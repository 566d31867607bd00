// What watching a capture costs: CPU of the whole process tree (shell and web-engine
// processes) in the headless session, whose display has no hardware OpenGL:
//   signed out the sign-in dialog shown, nothing typed;
//   idle     the capture screen shown, no capture;
//   visible  a capture running, the capture screen shown, a tone whose level keeps moving;
//   reduced  the same under reduced motion;
//   minimised the same with the main window minimised;
//   mixed    a fresh start capturing both sides of the call, a tone on each side, the
//            capture screen and both source meters shown.
// Given several binaries (an older build first, say), each is measured in turn in one run.
// The stand-ins must be running and the session's env sourced (scripts/bench does both).
//   node bench/app/capture_cpu.mjs APP_BINARY [APP_BINARY...]
// CPU_SECONDS (default 30) sets the length of each measurement; CPU_DETAIL=1 also prints
// each kind of process's share and the main page's layouts and style passes, CPU_THREADS=1
// each busy thread's share, the busiest first.
import { spawn } from 'node:child_process';
import { play, startApp, tone, waitTitle } from './call.mjs';
import { readFileSync } from 'node:fs';
import { sleep } from './harness.mjs';
import { treeCpuOver } from './trace.mjs';

const apps = process.argv.slice(2);
if (!apps.length) {
  console.error('usage: node bench/app/capture_cpu.mjs APP_BINARY [APP_BINARY...]');
  process.exit(2);
}
const SECONDS = Number(process.env.CPU_SECONDS ?? 30);
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;

const kind = (pid) => {
  try {
    return /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' '))?.[1] ?? 'shell';
  } catch {
    return 'gone';
  }
};

const PAGE_METRICS = ['LayoutCount', 'RecalcStyleCount', 'LayoutDuration', 'RecalcStyleDuration', 'ScriptDuration', 'TaskDuration'];
const pageMetrics = async (cdp) =>
  Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.filter((m) => PAGE_METRICS.includes(m.name)).map((m) => [m.name, m.value]));

// The tree's share of one core; with CPU_DETAIL=1 also each kind of process's share and
// the main page's layouts and style passes per second.
async function measure(pid, cdp) {
  const pageBefore = process.env.CPU_DETAIL ? await pageMetrics(cdp) : null;
  const { percent, before, after, seconds, lines } = await treeCpuOver(pid, SECONDS, { threads: Boolean(process.env.CPU_THREADS) });
  for (const line of lines) console.log(`    ${line}`);
  if (process.env.CPU_DETAIL) {
    const byKind = new Map();
    for (const [p, t] of after) byKind.set(kind(p), (byKind.get(kind(p)) ?? 0) + ((t - (before.get(p) ?? 0)) / seconds) * 100);
    console.log(`    ${[...byKind].map(([k, v]) => `${k} ${v.toFixed(1)} %`).join(', ')}`);
    const m = await pageMetrics(cdp);
    const rate = (k) => (m[k] - pageBefore[k]) / seconds;
    console.log(
      `    main page per second: ${rate('LayoutCount').toFixed(1)} layouts (${(rate('LayoutDuration') * 1000).toFixed(1)} ms), ` +
        `${rate('RecalcStyleCount').toFixed(1)} style passes (${(rate('RecalcStyleDuration') * 1000).toFixed(1)} ms), ` +
        `script ${(rate('ScriptDuration') * 1000).toFixed(1)} ms, tasks ${(rate('TaskDuration') * 1000).toFixed(1)} ms`,
    );
  }
  return percent;
}

async function run(app, port) {
  const out = {};
  const { proc, browser, page, stop } = await startApp(app, port, {
    beforeSignUp: async ({ proc, page }) => {
      await page.getByRole('dialog', { name: 'Sign In' }).waitFor();
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      await sleep(1000);
      out.signedOut = await measure(proc.pid, cdp);
      await cdp.detach();
    },
  });
  const player = play(tone(SECONDS * 3 + 15, 90));
  try {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await sleep(1000);
    out.idle = await measure(proc.pid, cdp);
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    await sleep(2000);
    out.visible = await measure(proc.pid, cdp);
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
    await sleep(1000);
    out.reduced = await measure(proc.pid, cdp);
    await cdp.send('Emulation.setEmulatedMedia', { features: [] });
    await page.evaluate(() => window.__SHELL__.invoke('minimize_main', {}));
    await sleep(1000);
    out.minimised = await measure(proc.pid, cdp);
    await browser.close();
    return out;
  } finally {
    player.stop();
    await stop();
  }
}

/** The capture of both sides: a tone into the microphone and another playing on the computer. */
async function runMixed(app, port) {
  const { proc, browser, page, stop } = await startApp(app, port);
  const mic = play(tone(SECONDS + 30, 90));
  const speaker = spawn('paplay', ['-d', 'spk', tone(SECONDS + 30, 60)], { stdio: 'ignore' });
  try {
    await page.getByRole('radio', { name: /Both sides of the call/ }).click();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    await page.getByTestId('source-meter-system').waitFor();
    await sleep(2000);
    const mixed = await measure(proc.pid, cdp);
    await browser.close();
    return mixed;
  } finally {
    mic.stop();
    speaker.kill('SIGTERM');
    await stop();
  }
}

console.log(`CPU of the process tree, % of one core over ${SECONDS} s each (headless session, software GL)`);
console.log(
  `${'binary'.padEnd(52)} ${'signed out'.padStart(10)} ${'idle'.padStart(7)} ${'capture'.padStart(8)} ${'reduced'.padStart(8)} ${'minimised'.padStart(10)} ${'mixed'.padStart(7)}`,
);
let port = 9520;
for (const app of apps) {
  const r = await run(app, port++);
  r.mixed = await runMixed(app, port++);
  const p = (x) => `${x.toFixed(1)} %`;
  console.log(
    `${app.slice(-52).padEnd(52)} ${p(r.signedOut).padStart(10)} ${p(r.idle).padStart(7)} ${p(r.visible).padStart(8)} ${p(r.reduced).padStart(8)} ${p(r.minimised).padStart(10)} ${p(r.mixed).padStart(7)}`,
  );
}
console.log('targets: capture <= 25 %, reduced motion <= 15 %, signed-out idle <= 2 % of one core');
