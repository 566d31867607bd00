// Launches the real app in the current (headless) session and connects over the
// DevTools protocol; shared by the whole-app benchmarks.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import * as signup from '../../e2e/support/signup.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../e2e/package.json'));
const { chromium } = require('playwright-core');
const { WebSocket, WebSocketServer } = createRequire(join(here, '../../devstack/package.json'))('ws');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function children() {
  const map = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(pid));
    } catch {}
  }
  return map;
}

/** A process and all its descendants, the process first. */
export function treePids(root) {
  const kids = children();
  const pids = [root];
  for (let i = 0; i < pids.length; i++) pids.push(...(kids.get(pids[i]) ?? []));
  return pids;
}

// RSS, PSS, USS (private pages, clean and dirty) and private dirty pages summed over a
// process and all its descendants, in MiB. Private dirty is what the tree itself wrote:
// unlike USS it does not move when other processes map the same libraries (a clean page
// stops being private as soon as another process maps it).
export function treeMemory(root) {
  const pids = treePids(root);
  let rss = 0;
  let pss = 0;
  let uss = 0;
  let dirty = 0;
  let rendererDirty = 0;
  let renderersDirty = 0;
  let browserDirty = 0;
  const field = (rollup, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += field(rollup, 'Rss');
      pss += field(rollup, 'Pss');
      uss += field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
      dirty += field(rollup, 'Private_Dirty');
      if (pid === root) browserDirty = field(rollup, 'Private_Dirty');
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        rendererDirty = Math.max(rendererDirty, field(rollup, 'Private_Dirty'));
        renderersDirty += field(rollup, 'Private_Dirty');
      }
    } catch {}
  }
  return {
    processes: pids.length,
    rssMiB: rss / 1024,
    pssMiB: pss / 1024,
    ussMiB: uss / 1024,
    privateDirtyMiB: dirty / 1024,
    // The main page's renderer is the largest of them.
    rendererDirtyMiB: rendererDirty / 1024,
    // Where the tree's private memory is: the program's own process (the shell, the
    // engine's browser side and the compositor) and the pages' renderers together.
    browserDirtyMiB: browserDirty / 1024,
    renderersDirtyMiB: renderersDirty / 1024,
  };
}

const CLOCK_TICKS = 100; // USER_HZ: /proc reports CPU time in these on every Linux build

/** CPU time (user + system) used so far by a process tree, in seconds, per process. */
export function treeCpu(root) {
  const out = new Map();
  for (const pid of treePids(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, (Number(f[11]) + Number(f[12])) / CLOCK_TICKS);
    } catch {}
  }
  return out;
}

/** Share of one core the tree used between two treeCpu readings, in percent. */
export function cpuPercent(before, after, seconds) {
  let used = 0;
  for (const [pid, t] of after) used += t - (before.get(pid) ?? 0);
  return (used / seconds) * 100;
}

/** The environment of a program started with a fresh home and its DevTools port. */
export function freshEnv(port) {
  const root = mkdtempSync(join(tmpdir(), 'rozeviz-bench-'));
  return {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'home/.config'),
    XDG_DATA_HOME: join(root, 'home/.local/share'),
    XDG_RUNTIME_DIR: root,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
}

// Starts the app (or a floor program, with its arguments) with a fresh home; answers the
// process, its start time and the main page. `env` adds to the environment; `onStderr`
// hears the program's error output, line by line (otherwise it is dropped).
export async function launch(app, port, args = [], { env: extra = {}, onStderr } = {}) {
  const env = { ...freshEnv(port), ...extra };
  // A program already answering on the port (one a failed run left behind) would be
  // measured in place of this one.
  if (await fetch(`http://127.0.0.1:${port}/json/version`).then(() => true, () => false))
    throw new Error(`the DevTools port ${port} is taken already: is an app from an earlier run still running?`);
  const started = Date.now();
  const proc = spawn(app, args, { env, stdio: ['ignore', 'ignore', onStderr ? 'pipe' : 'ignore'] });
  if (onStderr) createInterface({ input: proc.stderr }).on('line', onStderr);
  const exited = new Promise((r) => proc.once('exit', r));
  // Ends the program whatever state it is in: a benchmark that failed half-way must not
  // leave it running, holding the global shortcuts and the DevTools port of the next one.
  const stop = async () => {
    if (proc.exitCode !== null || proc.signalCode !== null) return;
    proc.kill('SIGTERM');
    const timer = setTimeout(() => proc.kill('SIGKILL'), 10_000);
    await exited;
    clearTimeout(timer);
  };
  try {
    let browser;
    for (let i = 0; i < 200 && !browser; i++) {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/json/version`);
        if (r.ok) browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
      } catch {}
      if (!browser) await sleep(50);
    }
    if (!browser) throw new Error('the app did not open its DevTools port');
    let page;
    for (let i = 0; i < 200 && !page; i++) {
      page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().endsWith('/index.html'));
      if (!page) await sleep(25);
    }
    if (!page) throw new Error('the main page did not appear');
    await page.waitForLoadState('load');
    return { proc, started, browser, page, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

/**
 * Waits until the page's main thread has been nine-tenths idle over a whole second (the
 * idle time the engine offers to idle callbacks), at most `capMs`; answers how long it
 * waited. After its load the app still fetches and runs the code it deferred; a figure
 * taken then would measure that too, which the floor has none of. A blinking caret or a
 * small animation leaves a page idle enough; fetching and compiling code does not.
 */
export function waitForIdle(page, { windowMs = 1000, share = 0.9, capMs = 20_000 } = {}) {
  return page.evaluate(
    ({ windowMs, share, capMs }) =>
      new Promise((resolve) => {
        const start = performance.now();
        // [time of a callback, idle time it was offered and that passed before the next one]
        const spans = [];
        let last = null;
        const tick = (deadline) => {
          const now = performance.now();
          if (last) spans.push([last.at, Math.min(last.remaining, now - last.at)]);
          last = { at: now, remaining: deadline.timeRemaining() };
          while (spans.length && spans[0][0] < now - windowMs) spans.shift();
          const idle = spans.reduce((sum, [, ms]) => sum + ms, 0);
          if ((now - start >= windowMs && idle >= share * windowMs) || now - start >= capMs) resolve(now - start);
          else requestIdleCallback(tick);
        };
        requestIdleCallback(tick);
      }),
    { windowMs, share, capMs },
  );
}

export const stats = (xs) => {
  const s = [...xs].filter((x) => x != null).sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { min: s[0], median: at(0.5), p99: at(0.99), max: s[s.length - 1] };
};

// Sits between the app and the speech stand-in to timestamp every audio frame, which the
// stand-in itself only counts. One loopback hop before the stand-in.
export function startRelay(speechPort, relayPort) {
  const sessions = [];
  const wss = new WebSocketServer({ host: '127.0.0.1', port: relayPort });
  wss.on('connection', (client, req) => {
    const record = { frames: [] };
    sessions.push(record);
    const headers = req.headers.authorization ? { authorization: req.headers.authorization } : {};
    const upstream = new WebSocket(`ws://127.0.0.1:${speechPort}${req.url}`, { headers });
    const pending = [];
    client.on('message', (data, isBinary) => {
      if (isBinary) record.frames.push({ at: performance.timeOrigin + performance.now(), rms: rmsOf(data), bytes: data.length });
      if (upstream.readyState === WebSocket.OPEN) upstream.send(data, { binary: isBinary });
      else pending.push([data, isBinary]);
    });
    upstream.on('open', () => {
      for (const [data, isBinary] of pending.splice(0)) upstream.send(data, { binary: isBinary });
    });
    upstream.on('message', (data, isBinary) => client.readyState === WebSocket.OPEN && client.send(data, { binary: isBinary }));
    const closeCode = (code) => (code === 1005 || code === 1006 ? 1000 : code);
    upstream.on('close', (code, reason) => client.readyState === WebSocket.OPEN && client.close(closeCode(code), reason));
    client.on('close', (code, reason) => {
      if (upstream.readyState === WebSocket.OPEN) upstream.close(closeCode(code), reason);
      else upstream.once('open', () => upstream.close(1000));
    });
    upstream.on('error', () => client.terminate());
    client.on('error', () => upstream.terminate());
  });
  return { sessions, close: () => new Promise((r) => wss.close(r)) };
}

export function rmsOf(buf) {
  let sum = 0;
  const n = Math.floor(buf.length / 2);
  for (let i = 0; i < n; i++) {
    const v = buf.readInt16LE(i * 2) / 32768;
    sum += v * v;
  }
  return n ? Math.sqrt(sum / n) : 0;
}

// The stand-ins' address and hook secret, and the road to a signed-up account, are the
// end-to-end tests' own.
export { BACKEND, HOOK_HEADERS, dismissTutorial } from '../../e2e/support/signup.mjs';

export async function json(url, init = {}) {
  const headers = url.includes('/devstack/v1/') ? { ...init.headers, ...signup.HOOK_HEADERS } : init.headers;
  const res = await fetch(url, { ...init, headers });
  if (!res.ok) throw new Error(`${url} answered ${res.status}: ${await res.text()}`);
  return res.json();
}

// Signs up a new account through the app's own dialogs (the stand-in's outbox gives the
// code), then closes the first-run tutorial as a user would (Escape): a new account gets it,
// and it covers the capture screen.
export async function signUp(page, email, password) {
  await signup.signUp(page, email, password);
  await signup.dismissTutorial(page);
}
