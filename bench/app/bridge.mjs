// Round trip of a command page -> native -> page through the real bridge, beside the same
// round trip through the one-view floor's echo object: a trivial call, timed in batches
// (the engine rounds performance.now() to 0.1 ms, finer than one call), and a call
// carrying a 1 MB argument that both programs refuse the same way, sending the 1 MB
// address back in the refusal. The argument text stays just under the 1 MiB the app takes
// for a command on its window thread; a larger one is refused by size, unread. Both are
// timed once their page has been idle (nine-tenths of a whole second) after its load.
//   node bench/app/bridge.mjs APP_BINARY FLOOR_BINARY
import { launch, stats, waitForIdle } from './harness.mjs';

const [app, floor] = process.argv.slice(2, 4);
if (!app || !floor) {
  console.error('usage: node bench/app/bridge.mjs APP_BINARY FLOOR_BINARY');
  process.exit(2);
}
const BATCHES = 20;
const PER_BATCH = 100;

async function measure(binary, port) {
  const { browser, page, stop } = await launch(binary, port);
  try {
    // Timed from the same state in both: the app's deferred code fetched and run, the page idle.
    const waitedMs = await waitForIdle(page);
    const r = await page.evaluate(
      async ({ batches, perBatch }) => {
        const shell = window.__SHELL__;
        for (let i = 0; i < 50; i++) await shell.invoke('app_channel', {}); // warm up
        // Each sample: the mean of one batch of calls made one after another.
        const trivial = [];
        for (let b = 0; b < batches; b++) {
          const t = performance.now();
          for (let i = 0; i < perBatch; i++) await shell.invoke('app_channel', {});
          trivial.push((performance.now() - t) / perBatch);
        }
        // The address in {"url":"…"} with room for the wrapper.
        const big = 'x'.repeat(1024 * 1024 - 64);
        const large = [];
        for (let i = 0; i < 20; i++) {
          const t = performance.now();
          // Not a legal page: the app and the floor both read the argument and refuse it
          // with the address in the refusal.
          const refusal = await shell.invoke('open_legal', { url: big }).then(
            () => '',
            (e) => String(e),
          );
          large.push(performance.now() - t);
          if (refusal.length < big.length) throw new Error(`the refusal did not carry the address back: ${refusal.slice(0, 80)}`);
        }
        return { trivial, large };
      },
      { batches: BATCHES, perBatch: PER_BATCH },
    );
    await browser.close();
    return { trivial: stats(r.trivial), large: stats(r.large), waitedMs };
  } finally {
    await stop();
  }
}

const a = await measure(app, 9500);
const f = await measure(floor, 9501);
const row = (label, x, y) =>
  console.log(
    `${label.padEnd(44)} app median ${x.median.toFixed(3)} ms (max ${x.max.toFixed(3)}), ` +
      `floor median ${y.median.toFixed(3)} ms (max ${y.max.toFixed(3)}), ratio ${(x.median / y.median).toFixed(2)}`,
  );
console.log(`waited for an idle page after the load: app ${a.waitedMs.toFixed(0)} ms, floor ${f.waitedMs.toFixed(0)} ms`);
row(`trivial command round trip (${BATCHES} x ${PER_BATCH})`, a.trivial, f.trivial);
row('1 MB argument refused with it (20)', a.large, f.large);
