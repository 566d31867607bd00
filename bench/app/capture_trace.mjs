// Where the time of watching a capture goes: a trace of the whole app (every process and
// thread) while a capture runs with the capture screen shown, summarised as each
// thread's busiest kinds of work. With REDUCED=1 under reduced motion.
//   node bench/app/capture_trace.mjs APP_BINARY
// TRACE_SECONDS (default 5) sets the length of the trace; TRACE_FILE keeps the raw trace;
// TRACE_CATEGORIES adds categories (comma-separated), e.g. the invalidation tracking ones.
import { writeFileSync } from 'node:fs';
import { play, startApp, tone, waitTitle } from './call.mjs';
import { sleep } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/capture_trace.mjs APP_BINARY');
  process.exit(2);
}
const SECONDS = Number(process.env.TRACE_SECONDS ?? 5);
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;
const CATEGORIES = [
  ...['toplevel', 'viz', 'cc', 'blink', 'gpu', 'v8', 'ipc', 'mojom', 'disabled-by-default-devtools.timeline'],
  ...(process.env.TRACE_CATEGORIES?.split(',').filter(Boolean) ?? []),
];

const { browser, page, stop } = await startApp(app, 9590);
const player = play(tone(SECONDS + 40, 90));
try {
  await page.getByRole('button', { name: 'Start listening' }).click();
  await waitTitle(page, 'Listening…');
  const cdp = await page.context().newCDPSession(page);
  if (process.env.REDUCED) await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
  await sleep(2000);
  const session = await browser.newBrowserCDPSession();
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { traceConfig: { includedCategories: CATEGORIES }, transferMode: 'ReportEvents' });
  await sleep(SECONDS * 1000);
  await session.send('Tracing.end');
  await done;
  if (process.env.TRACE_FILE) writeFileSync(process.env.TRACE_FILE, JSON.stringify({ traceEvents: events }));
  // Thread names, then each thread's own time per event name (complete events, exclusive of
  // nothing: nested events are counted in their parents too, so read the top rows).
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  const procs = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'process_name') procs.set(e.pid, e.args.name);
  const byThread = new Map();
  const open = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    let dur = null;
    if (e.ph === 'X') dur = (e.dur ?? 0) / 1000;
    else if (e.ph === 'B') (open.get(key) ?? open.set(key, []).get(key)).push(e);
    else if (e.ph === 'E') {
      const b = open.get(key)?.pop();
      if (b) {
        dur = (e.ts - b.ts) / 1000;
        e.name = b.name;
      }
    }
    if (dur === null) continue;
    const t = byThread.get(key) ?? byThread.set(key, new Map()).get(key);
    const r = t.get(e.name) ?? t.set(e.name, { ms: 0, n: 0 }).get(e.name);
    r.ms += dur;
    r.n += 1;
  }
  for (const [key, t] of byThread) {
    const rows = [...t].sort((a, b) => b[1].ms - a[1].ms).slice(0, 14);
    const top = rows[0]?.[1].ms ?? 0;
    if (top / SECONDS < 5) continue; // under 5 ms a second
    const pid = Number(key.split(':')[0]);
    console.log(`${procs.get(pid) ?? pid} / ${names.get(key) ?? key}:`);
    for (const [name, r] of rows) console.log(`  ${(r.ms / SECONDS).toFixed(1).padStart(7)} ms/s ${String(Math.round(r.n / SECONDS)).padStart(5)}/s  ${name}`);
  }
} finally {
  // Disconnecting from a browser that was traced can wait for ever: the app is ended instead.
  player.stop();
  await stop();
}
