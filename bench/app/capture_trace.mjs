// Where the time of watching a capture goes: a trace of the whole app (every process and
// thread) while a capture runs with the capture screen shown, summarised as each
// thread's busiest kinds of work. With REDUCED=1 under reduced motion.
//   node bench/app/capture_trace.mjs APP_BINARY
// TRACE_SECONDS (default 5) sets the length of the trace; TRACE_FILE keeps the raw trace;
// TRACE_CATEGORIES adds categories (comma-separated), e.g. the invalidation tracking ones.
import { writeFileSync } from 'node:fs';
import { play, startApp, tone, waitTitle } from './call.mjs';
import { sleep } from './harness.mjs';
import { summariseTrace, traceApp } from './trace.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/capture_trace.mjs APP_BINARY');
  process.exit(2);
}
const SECONDS = Number(process.env.TRACE_SECONDS ?? 5);
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;

const { browser, page, stop } = await startApp(app, 9590);
const player = play(tone(SECONDS + 40, 90));
try {
  await page.getByRole('button', { name: 'Start listening' }).click();
  await waitTitle(page, 'Listening…');
  const cdp = await page.context().newCDPSession(page);
  if (process.env.REDUCED) await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
  await sleep(2000);
  const events = await traceApp(browser, SECONDS);
  if (process.env.TRACE_FILE) writeFileSync(process.env.TRACE_FILE, JSON.stringify({ traceEvents: events }));
  for (const line of summariseTrace(events, SECONDS)) console.log(line);
} finally {
  // Disconnecting from a browser that was traced can wait for ever: the app is ended instead.
  player.stop();
  await stop();
}
