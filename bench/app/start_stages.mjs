// Where the app's start differs from the floor's, stage by stage: each program is launched
// in turn (RUNS times), and every stage is put on one clock, milliseconds after the launch.
// The shell's own steps come from its start timeline (ROZEVIZ_START_TIMELINE, stderr); the
// page's from its navigation timing (navigation start, the document's response, the
// scripts run, first paint, load; the engine keeps no resource timing for our scheme, so
// the requests are in bench/app/start_trace.mjs).
// Runs inside a headless session (scripts/bench starts one).
//   node bench/app/start_stages.mjs APP_BINARY FLOOR_BINARY [RUNS]
// BEFORE_APP names an older build of the app (or several, separated by ':').
import { launch, stats } from './harness.mjs';

const [app, floor] = process.argv.slice(2, 4);
const runs = Number(process.argv[4] ?? 5);
if (!app || !floor) {
  console.error('usage: node bench/app/start_stages.mjs APP_BINARY FLOOR_BINARY [RUNS]');
  process.exit(2);
}

const subjects = [
  { name: 'app', binary: app },
  ...(process.env.BEFORE_APP ?? '')
    .split(':')
    .filter(Boolean)
    .map((binary, i, all) => ({ name: all.length > 1 ? `before ${i + 1}` : 'before', binary })),
  { name: 'floor', binary: floor },
];

async function once(subject, port) {
  const marks = [];
  const { proc, started, browser, page, stop } = await launch(subject.binary, port, [], {
    env: { ROZEVIZ_START_TIMELINE: '1' },
    onStderr: (line) => {
      const m = /^start-timeline ([\d.]+) (.*)$/.exec(line);
      if (m) marks.push([m[2], Number(m[1])]);
    },
  });
  try {
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paints = performance.getEntriesByType('paint');
      const paint = paints.find((p) => p.name === 'first-contentful-paint') ?? paints[0];
      return {
        origin: performance.timeOrigin,
        page: [
          ['navigation starts', 0],
          ['document fetched', nav.responseEnd],
          ['dom interactive (scripts fetched)', nav.domInteractive],
          ['DOMContentLoaded (module scripts run)', nav.domContentLoadedEventEnd],
          ['first paint', paint ? paint.startTime : null],
          ['load', nav.loadEventEnd],
        ],
      };
    });
    await browser.close();
    const at = (ms) => (ms == null ? null : t.origin + ms - started);
    const stages = new Map(marks.map(([name, ms]) => [`shell: ${name}`, ms - started]));
    for (const [name, ms] of t.page) stages.set(`page: ${name}`, at(ms));
    return { stages };
  } finally {
    await stop();
  }
}

const results = new Map(subjects.map((s) => [s.name, []]));
let port = 9600;
for (let i = 0; i < runs; i++)
  for (const subject of subjects) results.get(subject.name).push(await once(subject, port++));

const median = (xs) => stats(xs.filter((x) => x != null)).median;
const col = (x) => (x == null ? 'n/a' : x.toFixed(0)).padStart(9);
for (const subject of subjects) {
  const rs = results.get(subject.name);
  console.log(`--- ${subject.name}: median ms after launch (min-max) over ${rs.length} launches ---`);
  const names = [...new Set(rs.flatMap((r) => [...r.stages.keys()]))];
  const rows = names.map((name) => {
    const xs = rs.map((r) => r.stages.get(name)).filter((x) => x != null);
    return [name, median(xs), Math.min(...xs), Math.max(...xs)];
  });
  rows.sort((a, b) => a[1] - b[1]);
  for (const [name, m, lo, hi] of rows) console.log(`${name.padEnd(52)} ${col(m)} ${col(lo)} ${col(hi)}`);
}
