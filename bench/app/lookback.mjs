// Opening the load history and My stats in the real app over 200 saved loads: from the
// press of the header button until the dialog's content stands (its rows, or its figures,
// painted), median over runs. Includes the read from the local backend stand-in.
//   node bench/app/lookback.mjs APP [RUNS]   (with the stand-ins up, under the e2e lock)
import { BACKEND, HOOK_HEADERS, json, launch, signUp, sleep, stats } from './harness.mjs';

const app = process.argv[2];
const runs = Number(process.argv[3] ?? 9);
const LOADS = 200;

// Presses the button and waits, in the page, for the selector and two frames after it.
async function openAndTime(page, button, ready) {
  return page.evaluate(
    async ({ button, ready }) => {
      const target = [...document.querySelectorAll('button')].find((b) => b.title === button);
      const t0 = performance.now();
      target.click();
      await new Promise((resolve) => {
        const check = () => (document.querySelector(ready) ? resolve() : requestAnimationFrame(check));
        check();
      });
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return performance.now() - t0;
    },
    { button, ready },
  );
}

const { page, stop } = await launch(app, 9530);
try {
  const email = `bench-lookback-${Date.now()}@example.test`;
  await signUp(page, email, 'haul-it-42');
  await json(`${BACKEND}/devstack/v1/seed-history`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...HOOK_HEADERS },
    body: JSON.stringify({ email, count: LOADS }),
  });
  const dialogs = [
    ['Load history', 'Load history', `[role=dialog] li[data-load-id]`],
    ['My stats', "How you're running calls", '[role=dialog] [data-step]'],
  ];
  for (const [name, button, ready] of dialogs) {
    const times = [];
    for (let i = 0; i < runs + 1; i += 1) {
      const ms = await openAndTime(page, button, ready);
      if (i > 0) times.push(ms); // the first opening also loads the dialog's code
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[role=dialog]'));
      await sleep(150);
    }
    const s = stats(times);
    console.log(`${name} with ${LOADS} loads: median ${s.median.toFixed(0)} ms (min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)}, ${times.length} runs)`);
  }
} finally {
  await stop();
}
