// Whole-app figures: time from process start to the main page's load (and first paint),
// and the memory of the whole process tree (shell + web-engine processes), over several
// runs. Runs inside a headless session (scripts/bench starts one).
//   node bench/app/startup.mjs APP_BINARY [RUNS]
import { launch, sleep, stats, treeMemory } from './harness.mjs';

const app = process.argv[2];
const runs = Number(process.argv[3] ?? 7);
if (!app) {
  console.error('usage: node bench/app/startup.mjs APP_BINARY [RUNS]');
  process.exit(2);
}

async function once(port) {
  const { proc, started, browser, page, stop } = await launch(app, port);
  try {
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paints = performance.getEntriesByType('paint');
      const paint = paints.find((p) => p.name === 'first-contentful-paint') ?? paints[0];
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
    await stop();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once(9400 + i));
const fmt = (o, unit) =>
  `min ${o.min.toFixed(0)} ${unit}, median ${o.median.toFixed(0)} ${unit}, max ${o.max.toFixed(0)} ${unit}`;
console.log(`runs: ${runs}`);
console.log(`process start -> main page load finished: ${fmt(stats(results.map((r) => r.loadMs)), 'ms')}`);
const paints = results.map((r) => r.paintMs).filter((x) => x != null);
if (paints.length) console.log(`process start -> first paint: ${fmt(stats(paints), 'ms')}`);
else console.log('process start -> first paint: not reported by the engine');
console.log(`resident memory of the process tree (RSS sum): ${fmt(stats(results.map((r) => r.rssMiB)), 'MiB')}`);
console.log(`proportional memory of the process tree (PSS): ${fmt(stats(results.map((r) => r.pssMiB)), 'MiB')}`);
console.log(`processes in the tree: ${results[0].processes}`);
