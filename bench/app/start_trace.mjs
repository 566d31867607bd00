// A trace of the main page's start in a cold renderer. The engine opens its DevTools port
// only about when the first page has loaded, too late to trace that load; so the program is
// left to settle, the main page's renderer is ended, and the page is loaded again in a new
// one (no compiled code, no parsed styles, no storage opened) with the trace on. The
// program's side is warm by then, so this shows the page's own share of the start. Prints,
// on the clock of the page's navigation start, each request before the load (sent,
// answered, finished, bytes) and the main thread's larger work: compiling and running the
// module scripts, styles, paints. Works for the app and for the floor (bench/floor).
//   node bench/app/start_trace.mjs BINARY [OUT.json]
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, sleep } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { WebSocket } = createRequire(join(here, '../../devstack/package.json'))('ws');
const [binary, out] = process.argv.slice(2);
const port = Number(process.env.PORT ?? 9700);
// The harness's launch, so that the program is ended however this run ends.
const { started, stop } = await launch(binary, port);
try {
  const joined = Date.now() - started;
  const { webSocketDebuggerUrl: wsUrl } = await (await fetch(`http://127.0.0.1:${port}/json/version`)).json();
  const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
  await new Promise((r) => ws.once('open', r));
  let id = 0;
  const waiting = new Map();
  const events = [];
  let done;
  const complete = new Promise((r) => (done = r));
  ws.on('message', (data) => {
    const msg = JSON.parse(data);
    if (msg.id && waiting.has(msg.id)) waiting.get(msg.id)(msg);
    else if (msg.method === 'Tracing.dataCollected') events.push(...msg.params.value);
    else if (msg.method === 'Tracing.tracingComplete') done();
  });
  // A command to the browser, or with `sessionId` to a target attached to it.
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((r) => {
      const n = ++id;
      waiting.set(n, r);
      ws.send(JSON.stringify({ id: n, sessionId, method, params }));
    });
  const categories = [
    'devtools.timeline', 'v8', 'v8.execute', 'blink', 'blink.user_timing', 'loading', 'navigation', 'toplevel',
    'disabled-by-default-devtools.timeline', 'disabled-by-default-v8.compile', 'disabled-by-default-network', 'disabled-by-default-v8.cpu_profiler',
  ];
  await sleep(Number(process.env.SETTLE_MS ?? 3000));
  const { targetInfos } = (await send('Target.getTargets')).result;
  const target = targetInfos.find((t) => t.type === 'page' && t.url.endsWith('/index.html'));
  const attach = async () => (await send('Target.attachToTarget', { targetId: target.targetId, flatten: true })).result.sessionId;
  void send('Page.crash', {}, await attach()); // answered by the renderer's end, not a reply
  await sleep(500);
  const traced = await send('Tracing.start', { traceConfig: { includedCategories: categories }, transferMode: 'ReportEvents' });
  const tracingFrom = Date.now() - started;
  const again = await attach();
  const reloaded = Date.now();
  void send('Page.navigate', { url: target.url }, again);
  await sleep(Number(process.env.TRACE_MS ?? 3000));
  await send('Tracing.end');
  await complete;
  ws.close();
  if (out) writeFileSync(out, JSON.stringify({ started, joined, tracingFrom, reloaded, events }));
  console.log(`connected at ${joined} ms (after the first load), tracing from ${tracingFrom} ms${traced.error ? `: ${traced.error.message}` : ''}; ${events.length} events`);

  // The reloaded main page's renderer, on the clock of its navigation start.
  const nav = events.find((e) => e.name === 'navigationStart' && e.args?.data?.documentLoaderURL?.endsWith('/index.html'));
  if (!nav) throw new Error('the reloaded page left no navigation in the trace');
  const mine = events.filter((e) => e.pid === nav.pid && e.ts >= nav.ts).sort((a, b) => a.ts - b.ts);
  const at = (ts) => ((ts - nav.ts) / 1000).toFixed(1).padStart(7);
  const loadEnd = mine.find((e) => e.name === 'loadEventEnd')?.ts ?? Infinity;
  const byRequest = new Map();
  for (const e of mine) {
    const d = e.args?.data ?? {};
    if (!d.requestId || e.ts > loadEnd) continue;
    const r = byRequest.get(d.requestId) ?? {};
    if (e.name === 'ResourceSendRequest') Object.assign(r, { url: d.url.replace(/^.*\//, ''), sent: e.ts });
    if (e.name === 'ResourceReceiveResponse') r.answered = e.ts;
    if (e.name === 'ResourceFinish') Object.assign(r, { finished: e.ts, bytes: d.decodedBodyLength ?? d.encodedDataLength });
    byRequest.set(d.requestId, r);
  }
  console.log('requests before the load: sent, answered, finished (ms after navigation start), bytes');
  for (const r of byRequest.values())
    if (r.url) console.log(`  ${r.url.padEnd(44)} ${at(r.sent)} ${r.answered ? at(r.answered) : '      -'} ${r.finished ? at(r.finished) : '      -'} ${r.bytes ?? ''}`);
  console.log('main-thread work of 2 ms or more up to the load (ms after navigation start, duration)');
  const main = mine.find((e) => e.name === 'ParseHTML')?.tid;
  const shown = /^(v8\.compileModule|v8\.evaluateModule|v8\.compile|v8\.run|EvaluateScript|ParseAuthorStyleSheet|UpdateLayoutTree|Layout|Paint|FunctionCall|RunMicrotasks|TimerFire|ParseHTML|V8\.GCScavenger|MajorGC|MinorGC)$/;
  for (const e of mine)
    if (e.tid === main && e.ph === 'X' && e.dur >= 2000 && e.ts <= loadEnd && shown.test(e.name))
      console.log(`  ${at(e.ts)} ${(e.dur / 1000).toFixed(1).padStart(6)} ${e.name} ${(e.args?.data?.url ?? e.args?.fileName ?? '').replace(/^.*\//, '')}`);
  // The new process's first, empty document has a DOMContentLoaded of its own: the page's is
  // the last one before its load.
  const dcl = mine.findLast((e) => e.name === 'domContentLoadedEventEnd' && e.ts <= loadEnd);
  const fcp = mine.find((e) => e.name === 'firstContentfulPaint');
  for (const [name, e] of [['firstContentfulPaint', fcp], ['domContentLoadedEventEnd', dcl], ['loadEventEnd', { ts: loadEnd }]])
    console.log(`  ${e ? at(e.ts) : '      -'} ${name}`);
} finally {
  await stop();
}
