// Where an app's CPU goes: each thread's share from /proc (the shell's own threads too, which
// a trace does not see), and a trace of the web engine's processes summarised as each
// thread's busiest kinds of work.
import { readFileSync, readdirSync } from 'node:fs';
import { cpuPercent, sleep, treeCpu, treePids } from './harness.mjs';

const CLOCK_TICKS = 100; // USER_HZ, as /proc reports CPU time

// TRACE_CATEGORIES adds categories (comma-separated), e.g. the invalidation tracking ones.
const CATEGORIES = [
  ...['toplevel', 'viz', 'cc', 'blink', 'gpu', 'v8', 'ipc', 'mojom', 'disabled-by-default-devtools.timeline'],
  ...(process.env.TRACE_CATEGORIES?.split(',').filter(Boolean) ?? []),
];

/** The raw events of a trace of `seconds` over the whole browser. */
export async function traceApp(browser, seconds) {
  const session = await browser.newBrowserCDPSession();
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { traceConfig: { includedCategories: CATEGORIES }, transferMode: 'ReportEvents' });
  await sleep(seconds * 1000);
  await session.send('Tracing.end');
  await done;
  return events;
}

/** Lines of each busy thread's top events per second; nested events also count in their parents. */
export function summariseTrace(events, seconds, { minMsPerSecond = 5, top = 14 } = {}) {
  const names = new Map();
  const procs = new Map();
  for (const e of events) {
    if (e.ph !== 'M') continue;
    if (e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
    if (e.name === 'process_name') procs.set(e.pid, e.args.name);
  }
  const byThread = new Map();
  const open = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    let dur = null;
    let name = e.name;
    if (e.ph === 'X') dur = (e.dur ?? 0) / 1000;
    else if (e.ph === 'B') (open.get(key) ?? open.set(key, []).get(key)).push(e);
    else if (e.ph === 'E') {
      const b = open.get(key)?.pop();
      if (b) {
        dur = (e.ts - b.ts) / 1000;
        name = b.name;
      }
    }
    if (dur === null) continue;
    const t = byThread.get(key) ?? byThread.set(key, new Map()).get(key);
    const r = t.get(name) ?? t.set(name, { ms: 0, n: 0 }).get(name);
    r.ms += dur;
    r.n += 1;
  }
  const lines = [];
  for (const [key, t] of byThread) {
    const rows = [...t].sort((a, b) => b[1].ms - a[1].ms).slice(0, top);
    if ((rows[0]?.[1].ms ?? 0) / seconds < minMsPerSecond) continue;
    const pid = Number(key.split(':')[0]);
    lines.push(`${procs.get(pid) ?? pid} / ${names.get(key) ?? key}:`);
    for (const [name, r] of rows) lines.push(`  ${(r.ms / seconds).toFixed(1).padStart(7)} ms/s ${String(Math.round(r.n / seconds)).padStart(5)}/s  ${name}`);
  }
  return lines;
}

/** CPU time (user + system, seconds) of every thread of a process tree, keyed by pid/tid. */
export function threadCpu(root) {
  const out = new Map();
  for (const pid of treePids(root)) {
    let comm = '';
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {}
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const tid of tids) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        out.set(`${pid}/${tid}`, { name: `${comm} ${pid} / ${name}`, s: (Number(f[11]) + Number(f[12])) / CLOCK_TICKS });
      } catch {}
    }
  }
  return out;
}

/** Lines of the threads that used at least `minPercent` of a core between two threadCpu readings. */
export function busiestThreads(before, after, seconds, minPercent = 0.5) {
  const rows = [];
  for (const [key, t] of after) {
    const pct = ((t.s - (before.get(key)?.s ?? 0)) / seconds) * 100;
    if (pct >= minPercent) rows.push([pct, t.name]);
  }
  return rows.sort((a, b) => b[0] - a[0]).map(([pct, name]) => `${pct.toFixed(1).padStart(6)} %  ${name}`);
}

/**
 * The tree's CPU over `seconds`: its share of one core, the readings at both ends (pid to
 * seconds of CPU) and, with `threads`, the lines of its busiest threads.
 */
export async function treeCpuOver(pid, seconds, { threads = false } = {}) {
  const threadsBefore = threads ? threadCpu(pid) : null;
  const before = treeCpu(pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = treeCpu(pid);
  const elapsed = (performance.now() - t0) / 1000;
  const lines = threadsBefore ? busiestThreads(threadsBefore, threadCpu(pid), elapsed, 0.3) : [];
  return { percent: cpuPercent(before, after, elapsed), before, after, seconds: elapsed, lines };
}
