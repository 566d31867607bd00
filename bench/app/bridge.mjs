// Round trip of a command page -> native -> page through the real bridge: a trivial call
// 1,000 times, and a call carrying a 1 MB argument.
//   node bench/app/bridge.mjs APP_BINARY
import { launch, stats } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/bridge.mjs APP_BINARY');
  process.exit(2);
}

const { browser, page, stop } = await launch(app, 9500);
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
      // A 1 MB text through the argument decoder; the legal-link check refuses it at once.
      await shell.invoke('open_legal', { url: big }).catch(() => {});
      large.push(performance.now() - t);
    }
    return { trivial, large };
  });
  const f = (s) =>
    `median ${s.median.toFixed(3)} ms, p99 ${s.p99.toFixed(3)} ms (min ${s.min.toFixed(3)}, max ${s.max.toFixed(3)})`;
  console.log(`trivial command round trip (1,000 calls): ${f(stats(r.trivial))}`);
  console.log(`1 MB argument round trip (20 calls): ${f(stats(r.large))}`);
  await browser.close();
} finally {
  await stop();
}
