// Whole-app figures: time from process start to the main page's load (and first paint),
// and the memory of the whole process tree (shell + web-engine processes), over several
// runs. Runs inside a headless session (scripts/bench starts one).
//   node bench/app/startup.mjs APP_BINARY [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../e2e/package.json'));
const { chromium } = require('playwright-core');

const app = process.argv[2];
const runs = Number(process.argv[3] ?? 7);
if (!app) {
  console.error('usage: node bench/app/startup.mjs APP_BINARY [RUNS]');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

function treeMemory(root) {
  const kids = children();
  const pids = [root];
  for (let i = 0; i < pids.length; i++) pids.push(...(kids.get(pids[i]) ?? []));
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
  }
  return { processes: pids.length, rssMiB: rss / 1024, pssMiB: pss / 1024 };
}

async function once(port) {
  const root = mkdtempSync(join(tmpdir(), 'rozeviz-bench-'));
  const env = {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'home/.config'),
    XDG_DATA_HOME: join(root, 'home/.local/share'),
    XDG_RUNTIME_DIR: root,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  const started = Date.now();
  const proc = spawn(app, [], { env, stdio: 'ignore' });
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
    await page.waitForLoadState('load');
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      return { origin: performance.timeOrigin, load: nav.loadEventEnd, paint: paint ? paint.startTime : null };
    });
    await sleep(1500); // let the three pages settle before reading memory
    const mem = treeMemory(proc.pid);
    await browser.close();
    return {
      loadMs: t.origin + t.load - started,
      paintMs: t.paint == null ? null : t.origin + t.paint - started,
      ...mem,
    };
  } finally {
    proc.kill('SIGTERM');
    await new Promise((r) => proc.once('exit', r));
  }
}

const stats = (xs) => {
  const s = [...xs].filter((x) => x != null).sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};

const results = [];
for (let i = 0; i < runs; i++) results.push(await once(9400 + i));
const fmt = (o, unit) => `min ${o.min.toFixed(0)} ${unit}, median ${o.median.toFixed(0)} ${unit}, max ${o.max.toFixed(0)} ${unit}`;
console.log(`runs: ${runs}`);
console.log(`process start → main page load finished: ${fmt(stats(results.map((r) => r.loadMs)), 'ms')}`);
console.log(`process start → first contentful paint:  ${fmt(stats(results.map((r) => r.paintMs)), 'ms')}`);
console.log(`resident memory of the process tree (RSS sum): ${fmt(stats(results.map((r) => r.rssMiB)), 'MiB')}`);
console.log(`proportional memory of the process tree (PSS): ${fmt(stats(results.map((r) => r.pssMiB)), 'MiB')}`);
console.log(`processes in the tree: ${results[0].processes}`);
