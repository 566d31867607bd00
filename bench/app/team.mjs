// Opening the team console in the real app for an organisation of 20 dispatchers and
// 10,000 loads in the backend stand-in: from the account menu's "Admin console" until the
// console has read the organisation (every load, page by page, the roster and the newest
// loads) and painted the performance table, median over runs; then the page's JS heap
// with the console open (after a collection).
//   node bench/app/team.mjs APP [RUNS]   (with the stand-ins up, under the e2e lock)
import { BACKEND, HOOK_HEADERS, json, launch, signUp, sleep, stats } from './harness.mjs';

const app = process.argv[2];
const runs = Number(process.argv[3] ?? 7);
const DISPATCHERS = 20;
const LOADS = 10_000;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

// Clicks in the page itself: the first-run tutorial may lie over the capture screen.
const press = (page, selector) =>
  page.evaluate((selector) => {
    document.querySelector(selector).click();
  }, selector);

async function openConsole(page) {
  await press(page, 'button[aria-label="Account and settings"]');
  await page.getByRole('menuitem', { name: 'Admin console' }).waitFor();
  return page.evaluate(
    async ({ rows }) => {
      const target = [...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent.includes('Admin console'));
      const t0 = performance.now();
      target.click();
      await new Promise((resolve) => {
        const check = () =>
          document.querySelector('[data-admin-console] main[aria-busy=false]') &&
          document.querySelectorAll('tr[data-dispatcher]').length >= rows
            ? resolve()
            : requestAnimationFrame(check);
        check();
      });
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return performance.now() - t0;
    },
    { rows: DISPATCHERS + 1 },
  );
}

const { page, stop } = await launch(app, 9531);
try {
  const email = `bench-team-${Date.now()}@example.test`;
  await signUp(page, email, 'haul-it-42');
  const seeded = await json(`${BACKEND}/devstack/v1/seed-team`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...HOOK_HEADERS },
    body: JSON.stringify({ email, dispatchers: DISPATCHERS, loads: LOADS }),
  });
  // The page reads the new membership at its next start; it opens in the console, so go
  // to capture mode first and remember it.
  await page.reload();
  await page.locator('button[title="Capture a load"]').waitFor({ timeout: 30_000 });
  await press(page, 'button[title="Capture a load"]');
  await page.locator('button[aria-label="Account and settings"]').waitFor();
  const times = [];
  for (let i = 0; i < runs + 1; i += 1) {
    const ms = await openConsole(page);
    if (i > 0) times.push(ms); // the first opening also loads the console's code
    if (i < runs) {
      await press(page, 'button[title="Capture a load"]');
      await page.locator('button[aria-label="Account and settings"]').waitFor();
      await sleep(200);
    }
  }
  const s = stats(times);
  console.log(
    `Team console with ${DISPATCHERS} dispatchers and ${seeded.loads} loads: median ${s.median.toFixed(0)} ms ` +
      `(min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)}, ${times.length} runs)`,
  );
  const cdp = await page.context().newCDPSession(page);
  const before = (await cdp.send('Runtime.getHeapUsage')).usedSize;
  await cdp.send('HeapProfiler.collectGarbage');
  const after = (await cdp.send('Runtime.getHeapUsage')).usedSize;
  console.log(`  page JS heap with the console open: ${mib(before)} (after GC ${mib(after)})`);
} finally {
  await stop();
}
