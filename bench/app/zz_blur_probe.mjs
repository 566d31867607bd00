// scratch: signed-out idle CPU with variants of the dialog blur
import { cpuPercent, launch, sleep, treeCpu } from './harness.mjs';
const app = process.argv[2];
const SECONDS = Number(process.env.S ?? 8);
const { proc, page, stop, browser } = await launch(app, 9611);
try {
  await page.getByText('Sign in').first().waitFor({ timeout: 30000 }).catch(() => {});
  await sleep(3000);
  const measure = async (label) => {
    await sleep(1500);
    const b = treeCpu(proc.pid); const t0 = performance.now();
    await sleep(SECONDS * 1000);
    const a = treeCpu(proc.pid);
    console.log(label.padEnd(60), cpuPercent(b, a, (performance.now() - t0) / 1000).toFixed(1), '%');
  };
  const focused = await page.evaluate(() => document.activeElement?.tagName + ' ' + document.activeElement?.id);
  console.log('focused', focused);
  await page.screenshot({ path: '/tmp/h5/signedout.png' });
  await measure('as built');
  if (process.env.VARIANTS) {
    await page.evaluate(() => (document.activeElement).blur());
    await measure('as built, nothing focused');
    await page.evaluate(() => { const m = document.querySelector('.lf-modal'); m.classList.remove('backdrop-blur-md'); document.querySelector('#auth-email, input')?.focus(); });
    await measure('no blur on backdrop, input focused');
    await page.evaluate(() => { const r = document.getElementById('root') ?? document.body.firstElementChild; r.style.filter = 'blur(12px)'; console.log(r.id); document.querySelector('input')?.focus(); });
    await measure('filter blur on the page root beneath, input focused');
    await page.evaluate(() => { const r = document.getElementById('root') ?? document.body.firstElementChild; r.style.filter = ''; document.querySelector('input')?.focus(); });
    await page.evaluate(() => { const d = document.createElement('div'); d.id='probe-blur'; d.style.cssText='position:fixed;inset:0;z-index:49;backdrop-filter:blur(12px);pointer-events:none'; document.body.appendChild(d); document.querySelector('input')?.focus(); });
    await measure('blur on an empty sibling layer under it, input focused');
    await page.evaluate(() => { const d=document.getElementById('probe-blur'); d.style.willChange='transform'; document.querySelector('input')?.focus(); });
    await measure('same, sibling will-change');
  }
  await page.screenshot({ path: '/tmp/h5/signedout-after.png' });
} finally { await browser.close(); await stop(); }
