// What an open dialog adds to the CPU of what lies beneath it: the whole process tree's
// share of one core (shell and web-engine processes) in the headless session, with no
// hardware OpenGL. Measured in one app, one after another:
//   signed out   the sign-in dialog, its e-mail field's caret blinking, nothing typed: first
//                while the app's other pages still load, then idle; then with nothing
//                focused, which tells what the caret costs;
//   idle         signed in, the capture screen, no capture;
//   tutorial     the first-run tutorial over that idle screen, at its first step (the orb's
//                pulsing ring: first while the reload that brought it back settles, then
//                settled) and at its last (the widget's pulsing bars);
//   capture      a capture running, a tone whose level keeps moving the meters;
//   then over that capture, each closed again before the next: the settings, the feedback
//   form, the history and the check-in question ("Still on the call?").
// Each dialog is compared with the mean of the captures measured just before and after it,
// and each figure is printed with the machine's load average at that moment.
// The stand-ins must be running and the session's env sourced (scripts/bench does both).
//   node bench/app/dialog_cpu.mjs APP_BINARY
// CPU_SECONDS (default 20) sets the length of each measurement. QUICK=1 stops after the
// tutorial. THREADS=1 prints each busy thread's share beside each figure; TRACE=1 follows
// each measurement up to the tutorial's with a trace of TRACE_SECONDS (default 5) of the web
// engine: where each of its threads' time went.
import { readFileSync } from 'node:fs';
import { chooseVirtualMic, play, startApp, title, tone, waitTitle } from './call.mjs';
import { cpuPercent, sleep, treeCpu } from './harness.mjs';
import { busiestThreads, summariseTrace, threadCpu, traceApp } from './trace.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/dialog_cpu.mjs APP_BINARY');
  process.exit(2);
}
const SECONDS = Number(process.env.CPU_SECONDS ?? 20);
const SETTLE_MS = 1500;
const QUICK = !!process.env.QUICK;
const TRACE_SECONDS = process.env.TRACE ? Number(process.env.TRACE_SECONDS ?? 5) : 0;
const THREADS = !!process.env.THREADS;
/** An open dialog may add this much of a core over what lies beneath it. */
const DIALOG_BUDGET = 5;
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;

// The captures and dialogs over it below, each a measurement plus the time to open and
// close it, come before the check-in asks; it then waits a long while for an answer.
const CHECK_IN_AFTER_S = Math.round(9 * (SECONDS + 8) + 20);
process.env.ROZEVIZ_TEST_CHECK_IN = `${CHECK_IN_AFTER_S}/600`;

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function measure(pid) {
  await sleep(SETTLE_MS);
  const load = loadAverage();
  const before = treeCpu(pid);
  const threadsBefore = THREADS ? threadCpu(pid) : null;
  const t0 = performance.now();
  await sleep(SECONDS * 1000);
  const seconds = (performance.now() - t0) / 1000;
  const cpu = cpuPercent(before, treeCpu(pid), seconds);
  const threads = threadsBefore ? busiestThreads(threadsBefore, threadCpu(pid), seconds) : [];
  return { cpu, load, threads };
}

async function traced(browser, what) {
  if (!TRACE_SECONDS) return;
  const lines = summariseTrace(await traceApp(browser, TRACE_SECONDS), TRACE_SECONDS);
  console.log(`  trace, ${what}:\n${lines.map((l) => `  ${l}`).join('\n')}`);
}

const rows = [];
const row = (what, m, beneath) => {
  rows.push({ what, ...m, beneath });
  const over = beneath === undefined ? '' : `  ${(m.cpu - beneath >= 0 ? '+' : '') + (m.cpu - beneath).toFixed(1)} over ${beneath.toFixed(1)} %`;
  console.log(`${what.padEnd(34)} ${`${m.cpu.toFixed(1)} %`.padStart(8)}${over.padEnd(24)}  load ${m.load}`);
  for (const line of m.threads) console.log(`    ${line}`);
};

async function openFromAccountMenu(page, item, dialogName) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: item }).click();
  const dialog = page.getByRole('dialog', { name: dialogName });
  await dialog.waitFor();
  return dialog;
}

async function closeWithEscape(page, dialog) {
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

// The microphone's tone, playing while the capture is measured.
let player = { stop() {} };

// A capture, then each dialog over it, closed again before the next.
async function overTheCapture(page, pid) {
  await title(page).filter({ hasText: 'Tap to capture a load' }).waitFor({ timeout: 20_000 });
  await chooseVirtualMic(page);

  // The tone starts with the capture and outlasts the check-in, however many windows the
  // screens before the capture took: a tone that ended early left the meters still.
  player = play(tone(CHECK_IN_AFTER_S + 3 * SECONDS + 60, 90));
  await page.getByRole('button', { name: 'Start listening' }).click();
  await waitTitle(page, 'Listening…');
  let beneath = await measure(pid);
  row('capture', beneath);
  const overCapture = async (what, open, close) => {
    const dialog = await open();
    const shown = await measure(pid);
    await close(dialog);
    const after = await measure(pid);
    const base = (beneath.cpu + after.cpu) / 2;
    row(`${what} over the capture`, shown, base);
    row('capture', after);
    beneath = after;
    if (shown.cpu - base > DIALOG_BUDGET) failed = true;
  };
  await overCapture('settings', () => openFromAccountMenu(page, 'Settings', 'Account'), (d) => closeWithEscape(page, d));
  await overCapture('feedback', () => openFromAccountMenu(page, 'Send feedback', 'Send feedback'), (d) => closeWithEscape(page, d));
  await overCapture(
    'history',
    async () => {
      await page.getByRole('button', { name: 'History' }).click();
      const dialog = page.getByRole('dialog', { name: 'Load history' });
      await dialog.waitFor();
      return dialog;
    },
    (d) => closeWithEscape(page, d),
  );
  await overCapture(
    'check-in question',
    async () => {
      const question = page.getByRole('alertdialog', { name: 'Still on the call?' });
      await question.waitFor({ timeout: (CHECK_IN_AFTER_S + 120) * 1000 });
      return question;
    },
    async (question) => {
      await page.getByRole('button', { name: 'Keep listening' }).click();
      await question.waitFor({ state: 'detached' });
    },
  );
  await page.getByRole('button', { name: 'Stop listening' }).click();
}

console.log(`CPU of the process tree, % of one core over ${SECONDS} s each (headless session, software GL)`);
let failed = false;
const { proc, browser, page, stop } = await startApp(app, 9540, {
  beforeSignUp: async ({ proc, browser, page }) => {
    await page.getByRole('dialog', { name: 'Sign In' }).waitFor();
    // The widget's and the call popup's pages are still loading while the dialog first
    // shows: the idle figure is the one after that.
    row('signed out, just started', await measure(proc.pid));
    row('signed out (sign-in dialog)', await measure(proc.pid));
    await traced(browser, 'signed out');
    const field = page.getByRole('textbox', { name: 'Email' });
    await field.evaluate((el) => el.blur());
    row('signed out, nothing focused', await measure(proc.pid));
    await traced(browser, 'signed out, nothing focused');
    await field.focus();
  },
});
try {
  const idle = await measure(proc.pid);
  row('signed in, idle', idle);
  await traced(browser, 'signed in, idle');

  // The tutorial again, as a new user meets it: forget that it was seen and start the page anew.
  await page.evaluate(() => {
    for (const key of Object.keys(localStorage)) if (key.startsWith('lf.tutorial-seen')) localStorage.removeItem(key);
  });
  await page.reload();
  const tutorial = page.getByTestId('tutorial');
  await tutorial.waitFor({ timeout: 30_000 });
  const overIdle = async (what, { budget = true } = {}) => {
    const shown = await measure(proc.pid);
    row(`${what} over the idle screen`, shown, idle.cpu);
    if (budget && shown.cpu - idle.cpu > DIALOG_BUDGET) failed = true;
    await traced(browser, what);
  };
  // The reload that brought the tutorial back is still at work at first (the page's code
  // fetched after its load, the account's session restored): that first window is printed
  // for comparison, and the figure held to the budget is the next one, of the tutorial alone
  // as a new user sits reading it.
  await overIdle('tutorial, first step, just reloaded', { budget: false });
  await overIdle('tutorial, first step');
  await page.getByRole('button', { name: 'Next' }).waitFor();
  while (await page.getByRole('button', { name: 'Next' }).isVisible()) await page.keyboard.press('ArrowRight');
  await overIdle('tutorial, last step');
  await page.keyboard.press('Escape');
  await tutorial.waitFor({ state: 'detached' });
  if (!QUICK) await overTheCapture(page, proc.pid);
  await browser.close();
} finally {
  player.stop();
  await stop();
}
console.log(`targets: signed-out idle <= 2 %; an open dialog adds at most ${DIALOG_BUDGET} % of a core over what lies beneath it`);
if (failed) console.log('an open dialog added more than its budget');
