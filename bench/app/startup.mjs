// Whole-app start-up and memory beside the floor of the stack (bench/floor): the app, the
// one-view floor and the three-view floor are launched in turn, RUNS times each, so that
// the machine's load falls on all three alike. Per figure: each one's median and the app's
// ratio to the floor. Ratios are what we track; absolute times vary with the machine.
// Runs inside a headless session (scripts/bench starts one).
//   node bench/app/startup.mjs APP_BINARY FLOOR_BINARY [RUNS]
// BEFORE_APP names an older build of the app (or several, separated by ':'), launched in
// the same turns, so that a change's before and after come from one run.
import { execFileSync } from 'node:child_process';
import { launch, sleep, stats, treeMemory } from './harness.mjs';

const [app, floor] = process.argv.slice(2, 4);
const runs = Number(process.argv[4] ?? 7);
if (!app || !floor) {
  console.error('usage: node bench/app/startup.mjs APP_BINARY FLOOR_BINARY [RUNS]');
  process.exit(2);
}
// Memory is read this long after the main page's load, once the pages have settled.
const SETTLE_MS = Number(process.env.MEMORY_SETTLE_MS ?? 5000);

const subjects = [
  { name: 'app', binary: app, args: [] },
  ...(process.env.BEFORE_APP ?? '')
    .split(':')
    .filter(Boolean)
    .map((binary, i, all) => ({ name: all.length > 1 ? `app before ${i + 1}` : 'app before', binary, args: [] })),
  { name: 'floor, one view', binary: floor, args: [] },
  { name: 'floor, three views', binary: floor, args: ['--three'] },
];

async function once(subject, port) {
  const { proc, started, browser, page, stop } = await launch(subject.binary, port, subject.args);
  try {
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paints = performance.getEntriesByType('paint');
      const paint = paints.find((p) => p.name === 'first-contentful-paint') ?? paints[0];
      return { origin: performance.timeOrigin, load: nav.loadEventEnd, paint: paint ? paint.startTime : null };
    });
    const loadMs = t.origin + t.load - started;
    await browser.close();
    await sleep(Math.max(0, started + loadMs + SETTLE_MS - Date.now()));
    return { loadMs, paintMs: t.paint == null ? null : t.origin + t.paint - started, ...treeMemory(proc.pid) };
  } finally {
    await stop();
  }
}

// A program file written moments ago (a fresh build) is dirty in the page cache until the
// kernel writes it back, and its mapped pages then count as the process's private dirty
// memory: the app's large binary would carry its own build into the figures.
execFileSync('sync');

const results = new Map(subjects.map((s) => [s.name, []]));
let port = 9400;
for (let i = 0; i < runs; i++)
  for (const subject of subjects) results.get(subject.name).push(await once(subject, port++));

const median = (name, key) => stats(results.get(name).map((r) => r[key]).filter((x) => x != null)).median;
const figures = [
  ['start -> main page load finished', 'loadMs', 'ms', 0],
  ['start -> first paint', 'paintMs', 'ms', 0],
  [`private dirty of the tree, ${SETTLE_MS / 1000} s after load`, 'privateDirtyMiB', 'MiB', 1],
  ['private dirty of the largest renderer', 'rendererDirtyMiB', 'MiB', 1],
  ['private dirty of all renderers', 'renderersDirtyMiB', 'MiB', 1],
  ['private dirty of the program process', 'browserDirtyMiB', 'MiB', 1],
  [`USS of the process tree, ${SETTLE_MS / 1000} s after load`, 'ussMiB', 'MiB', 1],
  [`PSS of the process tree, ${SETTLE_MS / 1000} s after load`, 'pssMiB', 'MiB', 1],
  [`RSS of the process tree, ${SETTLE_MS / 1000} s after load`, 'rssMiB', 'MiB', 1],
];
const apps = subjects.filter((s) => s.name.startsWith('app')).map((s) => s.name);
console.log(`interleaved launches: ${runs} of each (medians; ratio = app / floor)`);
for (const name of apps) {
  if (apps.length > 1) console.log(`--- ${name} ---`);
  console.log(`${'figure'.padEnd(46)} ${'app'.padStart(10)} ${'floor 1 view'.padStart(13)} ${'ratio'.padStart(6)} ${'floor 3 views'.padStart(14)} ${'ratio'.padStart(6)}`);
  for (const [label, key, unit, digits] of figures) {
    const a = median(name, key);
    const f1 = median('floor, one view', key);
    const f3 = median('floor, three views', key);
    const v = (x) => (x == null ? 'n/a' : `${x.toFixed(digits)} ${unit}`);
    const r = (x) => (a == null || x == null ? 'n/a' : (a / x).toFixed(2));
    console.log(`${label.padEnd(46)} ${v(a).padStart(10)} ${v(f1).padStart(13)} ${r(f1).padStart(6)} ${v(f3).padStart(14)} ${r(f3).padStart(6)}`);
  }
}
console.log(`processes in the tree: app ${results.get('app')[0].processes}, floor ${results.get('floor, one view')[0].processes} / ${results.get('floor, three views')[0].processes}`);
console.log('targets: load <= 1.15 x the one-view floor; private dirty <= 1.20 x and USS <= 1.25 x the three-view floor');
