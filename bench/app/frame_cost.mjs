// What a drawn frame costs in this stack, apart from the app: the floor program (bench/floor,
// the app's drawing path and engine flags) shows the capture screen's meters with the main
// page's own stylesheet, and a timer in the page writes their bars the way the meter module
// does. The whole tree's share of one core is printed for:
//   meters       all 38 bars written at every report, one report each 33 ms (the app's pace)
//   one bar      a single bar written per report: what any frame costs, whatever it draws
//   half pace    all bars, one report each 66 ms
// at the usual window size and at the smallest, so that a change can be told apart as a cost
// of the frame's area (copies of the whole window) or of the frame itself.
//   node bench/app/frame_cost.mjs FLOOR_BINARY [PAGES_DIR]
// PAGES_DIR (default dist) holds the built pages whose main stylesheet is used; EXTRA_CSS
// names a file of rules added after it (a variant of the meters' styles, tried without a
// build); CPU_SECONDS (default 10) sets each measurement; CPU_THREADS=1 also prints each
// busy thread's share.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, sleep } from './harness.mjs';
import { treeCpuOver } from './trace.mjs';

const [floor, pagesDir = 'dist'] = process.argv.slice(2);
if (!floor) {
  console.error('usage: node bench/app/frame_cost.mjs FLOOR_BINARY [PAGES_DIR]');
  process.exit(2);
}
const SECONDS = Number(process.env.CPU_SECONDS ?? 10);
const assets = join(pagesDir, 'assets');
const sheet = readdirSync(assets).find((f) => /^main-.*\.css$/.test(f));
if (!sheet) throw new Error(`no main stylesheet in ${assets}`);
const css = readFileSync(join(assets, sheet), 'utf8') + (process.env.EXTRA_CSS ? readFileSync(process.env.EXTRA_CSS, 'utf8') : '');

// The orb with its face and bars, and one source meter, with the classes the screens give them.
const markup = `<div class="flex flex-col items-center gap-6 p-6">
<button type="button" class="lf-orb flex h-32 w-32 items-center justify-center rounded-full bg-gradient-to-br bg-rose-600 from-rose-500 to-rose-700 shadow-rose-500/30 text-white shadow-2xl">
<span class="lf-orb-face is-live"><span class="lf-orb-bars flex h-10 w-[81px] items-center gap-[3px]">${'<span class="lf-orb-bar w-[3px] rounded-full bg-white/90"></span>'.repeat(14)}</span></span></button>
<div class="flex w-full max-w-md items-center gap-3"><span class="w-24 shrink-0 text-xs text-slate-400">Microphone</span>
<div class="lf-meter-bars flex h-5 min-w-0 flex-1 gap-[2px]">${'<span class="lf-meter-bar flex-1 rounded-sm bg-emerald-400/70"></span>'.repeat(24)}</div></div>
<p class="max-w-md text-sm text-slate-300">${'Picking up in Amarillo, TX on 6/24 at 7 AM, delivering to Tulsa on Thursday. '.repeat(8)}</p></div>`;

const CASES = [
  { name: 'meters', bars: 38, everyMs: 33 },
  { name: 'one bar', bars: 1, everyMs: 33 },
  { name: 'half pace', bars: 38, everyMs: 66 },
];
const SIZES = [
  [800, 600],
  [420, 520],
];

/** Starts writing `bars` bars every `everyMs` (0: stops). */
const drive = (page, bars, everyMs) =>
  page.evaluate(
    ([bars, everyMs]) => {
      clearInterval(window.__frameCost);
      if (!everyMs) return;
      const all = [...document.querySelectorAll('.lf-orb-bar, .lf-meter-bar')].slice(0, bars);
      const face = document.querySelector('.lf-orb-face');
      window.__frameCost = setInterval(() => {
        let peak = 0;
        for (const bar of all) {
          const h = Math.random();
          peak = Math.max(peak, h);
          bar.style.transform = `scaleY(${(0.02 + h * 0.98).toFixed(4)})`;
        }
        if (bars > 1) face.style.setProperty('--lf-orb-level', peak.toFixed(3));
      }, everyMs);
    },
    [bars, everyMs],
  );

const measure = (pid) => treeCpuOver(pid, SECONDS, { threads: Boolean(process.env.CPU_THREADS) });

const { proc, browser, page, stop } = await launch(floor, 9630);
try {
  await page.evaluate(
    ([css, markup]) => {
      const style = document.createElement('style');
      style.textContent = css;
      document.head.append(style);
      document.body.className = 'bg-slate-950 text-slate-100';
      document.body.innerHTML = markup;
    },
    [css, markup],
  );
  const windows = execFileSync('xdotool', ['search', '--pid', String(proc.pid)]).toString().trim().split('\n');
  console.log(`Floor tree CPU, % of one core over ${SECONDS} s each (headless session, software GL)`);
  console.log(`${'window'.padEnd(10)} ${'idle'.padStart(7)} ${CASES.map((c) => `${c.name} (${Math.round(1000 / c.everyMs)}/s)`.padStart(16)).join(' ')}`);
  for (const [w, h] of SIZES) {
    for (const id of windows) execFileSync('xdotool', ['windowsize', id, String(w), String(h)]);
    await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [w, h]);
    await drive(page, 0, 0);
    await sleep(1000);
    const row = [(await measure(proc.pid)).percent];
    const detail = [];
    for (const c of CASES) {
      await drive(page, c.bars, c.everyMs);
      await sleep(1500);
      const m = await measure(proc.pid);
      row.push(m.percent);
      if (m.lines.length) detail.push(`  ${w}x${h} ${c.name}:`, ...m.lines.map((l) => `    ${l}`));
    }
    await drive(page, 0, 0);
    console.log(`${`${w}x${h}`.padEnd(10)} ${`${row[0].toFixed(1)} %`.padStart(7)} ${row.slice(1).map((p) => `${p.toFixed(1)} %`.padStart(16)).join(' ')}`);
    for (const line of detail) console.log(line);
  }
  await browser.close();
} finally {
  await stop();
}
