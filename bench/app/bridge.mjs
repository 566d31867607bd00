// Round trip of a command page -> native -> page through the real bridge, beside the same
// round trip through the one-view floor's echo object: a trivial call 1,000 times, and a
// call carrying a 1 MB argument.
//   node bench/app/bridge.mjs APP_BINARY FLOOR_BINARY
import { launch, stats } from './harness.mjs';

const [app, floor] = process.argv.slice(2, 4);
if (!app || !floor) {
  console.error('usage: node bench/app/bridge.mjs APP_BINARY FLOOR_BINARY');
  process.exit(2);
}

async function measure(binary, port) {
  const { browser, page, stop } = await launch(binary, port);
  try {
    const r = await page.evaluate(async () => {
      const shell = window.__SHELL__;
      for (let i = 0; i < 50; i++) await shell.invoke('app_channel', {}); // warm up
      const trivial = [];
      for (let i = 0; i < 1000; i++) {
        const t = performance.now();
        await shell.invoke('app_channel', {});
        trivial.push(performance.now() - t);
      }
      const big = 'x'.repeat(1024 * 1024);
      const large = [];
      for (let i = 0; i < 20; i++) {
        const t = performance.now();
        // A 1 MB text through the argument decoder; the app's legal-link check refuses it
        // at once, the floor sends it back.
        await shell.invoke('open_legal', { url: big }).catch(() => {});
        large.push(performance.now() - t);
      }
      return { trivial, large };
    });
    await browser.close();
    return { trivial: stats(r.trivial), large: stats(r.large) };
  } finally {
    await stop();
  }
}

const a = await measure(app, 9500);
const f = await measure(floor, 9501);
const row = (label, x, y) =>
  console.log(
    `${label.padEnd(38)} app median ${x.median.toFixed(3)} ms (p99 ${x.p99.toFixed(3)}), ` +
      `floor median ${y.median.toFixed(3)} ms (p99 ${y.p99.toFixed(3)}), ratio ${(x.median / y.median).toFixed(2)}`,
  );
row('trivial command round trip (1,000)', a.trivial, f.trivial);
row('1 MB argument round trip (20)', a.large, f.large);
