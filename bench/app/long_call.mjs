// What a long call costs as its transcript grows. The speech stand-in is scripted to send
// an hour's transcript faster than real time: it fast-forwards to each checkpoint (minute
// 2, 10, 20 … 60 of talk), then speaks at a talker's pace for a measuring window while a
// tone keeps the level meters moving. Printed per checkpoint: the transcript's length, the
// CPU of the whole process tree and of the main page's renderer, and the renderer's
// private dirty memory (the median of MEMORY_SAMPLES readings across the window, with their
// range), beside the engine's script heap (reserved, and in use). A target is that the hour's last row stays within 15 % of minute 2.
// A second table splits each reading by the engine's heaps (script, document, partitions,
// the rest: see heapsMiB), and its last line reads the memory again after a full collection
// once the hour's results have stopped: what the page holds, against what it had not yet
// collected.
//
// With LONG_WORD=1 it measures instead a call whose transcript holds one result of a
// 5 MB unbroken word: the page's cost of each later result (the page's task time between
// results, with the microphone silent, then with the level meters moving) and how long a
// press on Stop takes to reach the speech service. WORD_CHARS sets the word's length (0:
// the same call without it, for comparison).
//
// The stand-ins must be running and the session's env sourced (scripts/bench does both).
//   node bench/app/long_call.mjs APP_BINARY [APP_BINARY...]
// WINDOW_SECONDS (default 10) sets each measuring window; AFTER_GC=1 also reads the private
// memory after a full collection at each checkpoint; SMAPS_DIR keeps the renderer's
// mappings at each checkpoint (/proc/PID/smaps), to find which of them grew.
// SETTLE_SECONDS (default 3) sets the talker's pace before each window, FAST_FINAL_MS (40)
// the fast-forward's spacing of results, to tell a fast-forward's leftovers from the call's.
import { readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { chooseVirtualMic, play, tone, waitTitle } from './call.mjs';
import { HOOK_HEADERS, cpuPercent, launch, signUp, sleep, stats, treeCpu, treePids } from './harness.mjs';

const apps = process.argv.slice(2);
if (!apps.length) {
  console.error('usage: node bench/app/long_call.mjs APP_BINARY [APP_BINARY...]');
  process.exit(2);
}
const WINDOW = Number(process.env.WINDOW_SECONDS ?? 10);
const SPEECH = `http://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}`;
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;

// A talker's pace, as the speech service finalises it: about 150 words a minute, a final
// result every 4 s with interim results between.
const WORDS = 'the load picks up in Dallas Texas Monday morning at eight and delivers to Phoenix Arizona Wednesday rate is two thousand one hundred dry van fifty three foot forty two thousand pounds of paper'.split(' ');
const FINAL_EVERY_MS = 4000;
const INTERIM_EVERY_MS = 500;
const WORDS_PER_FINAL = 10;
const FAST_FINAL_MS = Number(process.env.FAST_FINAL_MS ?? 40); // fast-forward: 25 finals a second
const CHECKPOINTS = [2, 10, 20, 30, 40, 50, 60];
const SETTLE_MS = Number(process.env.SETTLE_SECONDS ?? 3) * 1000;
const MEMORY_SAMPLES = 5; // readings of the private memory per window, evenly spaced

let wordAt = 0;
function sentence(n) {
  const out = [];
  for (let i = 0; i < n; i += 1) out.push(WORDS[(wordAt++) % WORDS.length]);
  return out.join(' ');
}

/** The script and, per checkpoint, when its measuring window opens (ms after the session opens). */
function hourScript() {
  const results = [];
  const windows = [];
  let at = 2000;
  let talked = 0; // simulated minutes of talk sent so far
  const finalsPerMinute = 60_000 / FINAL_EVERY_MS;
  for (const minute of CHECKPOINTS) {
    const finals = Math.round((minute - talked) * finalsPerMinute);
    for (let i = 0; i < finals; i += 1) {
      at += FAST_FINAL_MS;
      results.push({ after_ms: at, text: sentence(WORDS_PER_FINAL), is_final: true });
    }
    talked = minute;
    windows.push({ minute, opensAt: at + SETTLE_MS });
    const end = at + SETTLE_MS + WINDOW * 1000;
    // A talker's pace through the settling time and the window.
    for (let t = at + INTERIM_EVERY_MS; t <= end; t += INTERIM_EVERY_MS) {
      const final = (t - at) % FINAL_EVERY_MS === 0;
      results.push({ after_ms: t, text: sentence(final ? WORDS_PER_FINAL : 3), is_final: final });
    }
    at = end;
  }
  return { results, windows, endsAt: at };
}

async function postScript(script) {
  const r = await fetch(`${SPEECH}/devstack/v1/speech/script`, {
    method: 'POST',
    headers: { ...HOOK_HEADERS, 'content-type': 'application/json' },
    body: JSON.stringify(script),
  });
  if (!r.ok) throw new Error(`posting the speech script: ${r.status} ${await r.text()}`);
}

async function lastSession() {
  const r = await fetch(`${SPEECH}/devstack/v1/speech/sessions`, { headers: HOOK_HEADERS });
  const sessions = await r.json();
  return sessions.at(-1);
}

const kindOf = (pid) => {
  try {
    return /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' '))?.[1] ?? 'shell';
  } catch {
    return 'gone';
  }
};
const privateDirtyMiB = (pid) => {
  try {
    return Number(/^Private_Dirty:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
};
// The main page's renderer: of the renderers, the one holding the most private memory
// (the main page is by far the largest of the three).
const mainRenderer = (root) =>
  treePids(root)
    .filter((p) => kindOf(p) === 'renderer')
    .sort((a, b) => privateDirtyMiB(b) - privateDirtyMiB(a))[0];

// Where the renderer's private memory lies, from its mappings: the engine reserves one
// address range per heap, so each heap is told by the shape of its range — the script
// engine's 4 GiB cage (committed in large runs), the document's 4 GiB cage (pages of
// 128 KiB behind guard pages, so many read-write mappings of 120 KiB), the allocator of
// strings and layout data (a 16 GiB pool); the rest is malloc's arenas, the program's own
// heap, stacks and files.
function heapsMiB(pid) {
  const maps = [];
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(\S*)/.exec(line);
    if (m) maps.push((cur = { from: BigInt(`0x${m[1]}`), to: BigInt(`0x${m[2]}`), perm: m[3], name: m[4], dirty: 0 }));
    const d = /^Private_Dirty:\s+(\d+)/.exec(line);
    if (d && cur) cur.dirty = Number(d[1]) / 1024;
  }
  const out = { script: 0, document: 0, partitions: 0, other: 0 };
  for (let i = 0; i < maps.length; ) {
    // A reservation: adjacent anonymous mappings.
    let j = i + 1;
    if (!maps[i].name) while (j < maps.length && !maps[j].name && maps[j].from === maps[j - 1].to) j += 1;
    const run = maps.slice(i, j);
    const gib = Number(run.at(-1).to - run[0].from) / 2 ** 30;
    const dirty = run.reduce((a, x) => a + x.dirty, 0);
    const writable = run.filter((x) => x.perm.startsWith('rw'));
    const small = writable.filter((x) => x.to - x.from === 120n * 1024n).length;
    if (maps[i].name || gib < 3.9) out.other += dirty;
    else if (gib > 15) out.partitions += dirty;
    else if (small * 2 > writable.length) out.document += dirty;
    else out.script += dirty;
    i = j;
  }
  return out;
}

async function ready(app, port) {
  const running = await launch(app, port);
  // A step that fails must not leave the app running: it would keep the DevTools port and
  // the global shortcuts, and the next build launched would be measured through it.
  try {
    await signUp(running.page, `bench-long-${Date.now()}@example.test`, 'haul-it-42');
    await running.page.getByTestId('capture-title').filter({ hasText: 'Tap to capture a load' }).waitFor({ timeout: 20_000 });
    // A fresh account's first-run tutorial covers the screen.
    const skip = running.page.getByRole('button', { name: 'Skip' });
    try {
      await skip.waitFor({ timeout: 3000 });
      await skip.click();
    } catch {}
    await chooseVirtualMic(running.page);
    return running;
  } catch (e) {
    await running.stop();
    throw e;
  }
}

const transcriptLength = (page) => page.evaluate(() => document.querySelector('[data-testid=live-transcript]')?.textContent?.length ?? 0);

async function hour(app, port) {
  const { results, windows, endsAt } = hourScript();
  await postScript({ results });
  const { proc, browser, page, stop } = await ready(app, port);
  const player = play(tone(endsAt / 1000 + 30, 90));
  const rows = [];
  try {
    const clicked = Date.now();
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    const opened = (await lastSession())?.opened_at ?? clicked;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    for (const w of windows) {
      const wait = opened + w.opensAt - Date.now();
      if (wait > 0) await sleep(wait);
      const renderer = mainRenderer(proc.pid);
      const m0 = await metrics();
      const before = treeCpu(proc.pid);
      const t0 = performance.now();
      // The private memory is read several times across the window and the median kept:
      // one reading lands wherever the engine's collectors happen to be, and a single late
      // collection of garbage swings it by megabytes either way. Every checkpoint is read
      // the same way, minute 2 as much as minute 60.
      const samples = [];
      for (let i = 1; i <= MEMORY_SAMPLES; i += 1) {
        await sleep(t0 + (i * WINDOW * 1000) / MEMORY_SAMPLES - performance.now());
        samples.push(privateDirtyMiB(renderer));
      }
      const memory = stats(samples);
      const after = treeCpu(proc.pid);
      const seconds = (performance.now() - t0) / 1000;
      const m1 = await metrics();
      const perSecond = (k) => ((m1[k] - m0[k]) / seconds) * 1000;
      const rendererCpu = ((after.get(renderer) ?? 0) - (before.get(renderer) ?? 0)) / seconds * 100;
      rows.push({
        minute: w.minute,
        chars: await transcriptLength(page),
        tree: cpuPercent(before, after, seconds),
        renderer: rendererCpu,
        privateMiB: memory.median,
        privateRange: [memory.min, memory.max],
        heaps: heapsMiB(renderer),
        // The main page's own time per second, in ms: layout, style, script.
        layoutMs: perSecond('LayoutDuration'),
        styleMs: perSecond('RecalcStyleDuration'),
        scriptMs: perSecond('ScriptDuration'),
        heapMiB: m1.JSHeapUsedSize / 1048576,
        heapTotalMiB: m1.JSHeapTotalSize / 1048576,
        nodes: m1.Nodes,
      });
      // What the page holds, without the garbage a collection would free: a full collection
      // (the engine's and the document's), then the private memory again. Optional, as it
      // changes what the later checkpoints find.
      if (process.env.AFTER_GC) {
        await cdp.send('HeapProfiler.collectGarbage');
        await sleep(1000);
        rows.at(-1).collectedMiB = privateDirtyMiB(renderer);
      }
      // Where the renderer's memory lies, mapping by mapping, to compare checkpoints.
      if (process.env.SMAPS_DIR) {
        try {
          writeFileSync(`${process.env.SMAPS_DIR}/smaps-${w.minute}.txt`, readFileSync(`/proc/${renderer}/smaps`, 'utf8'));
        } catch {}
      }
    }
    // The hour's last reading again once a full collection has run (results have stopped by
    // now, the capture goes on): what the page holds, against what it had not yet collected.
    const renderer = mainRenderer(proc.pid);
    await cdp.send('HeapProfiler.collectGarbage');
    await sleep(1000);
    const collected = [];
    for (let i = 0; i < MEMORY_SAMPLES; i += 1) {
      await sleep(1000);
      collected.push(privateDirtyMiB(renderer));
    }
    rows.at(-1).endCollected = { privateMiB: stats(collected).median, heaps: heapsMiB(renderer) };
    await page.getByRole('button', { name: 'Stop listening' }).click();
    await browser.close();
    return rows;
  } finally {
    player.stop();
    await stop();
  }
}

async function longWord(app, port) {
  const HUGE = Number(process.env.WORD_CHARS ?? 5 * 1024 * 1024);
  const results = [{ after_ms: 1500, text: 'pickup in Dallas', is_final: true }];
  if (HUGE > 0) results.push({ after_ms: 2500, text: 'x'.repeat(HUGE), is_final: true });
  // Afterwards a result every 500 ms, interim and final in turn.
  for (let i = 0; i < 200; i += 1) results.push({ after_ms: 8000 + i * 500, text: sentence(4), is_final: i % 2 === 1 });
  await postScript({ results });
  const { proc, browser, page, stop } = await ready(app, port);
  let player = null;
  try {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    try {
      // Shown whole, or cut with the whole word on its element.
      const shown = (n) => {
        const box = document.querySelector('[data-testid=live-transcript]');
        return [...(box?.querySelectorAll('[data-word]') ?? [])].some((e) => e.dataset.word.length >= n) || (box?.textContent?.length ?? 0) > n;
      };
      await page.waitForFunction(shown, HUGE || 'pickup in Dallas'.length, {
        timeout: 120_000,
        polling: 200,
      });
    } catch (e) {
      // Say where the word stopped: at the service, in the shell, or on the page.
      const s = await lastSession();
      const sent = (s?.results_sent ?? []).map((r) => r.text.length);
      const shown = await page.evaluate(() => ({
        chars: document.querySelector('[data-testid=live-transcript]')?.textContent?.length ?? 0,
        title: document.querySelector('[data-testid=capture-title]')?.textContent ?? '',
        alerts: [...document.querySelectorAll('[role=alert]')].map((a) => a.textContent),
      }));
      console.error(`the long word was not shown: the service sent ${sent.length} results (longest ${Math.max(0, ...sent)} characters), ` +
        `closed ${s?.close_code ?? 'not'} by ${s?.closed_by ?? 'nobody'}; the page shows ${shown.chars} characters, ` +
        `title ${JSON.stringify(shown.title)}, alerts ${JSON.stringify(shown.alerts)}`);
      throw e;
    }
    await sleep(10_000); // the long word is laid out once, then results keep coming
    // The page's task time per result: first with the microphone silent, so that it is the
    // results' own cost, then with a tone moving the level meters (their frames, about 30 a
    // second, are counted in too).
    const perEvent = async () => {
      const t0 = await taskSeconds();
      const s0 = performance.now();
      await sleep(WINDOW * 1000);
      const task = (await taskSeconds()) - t0;
      const seconds = (performance.now() - s0) / 1000;
      return (task * 1000) / (seconds * 2); // a result every 500 ms
    };
    const quietMs = await perEvent();
    player = play(tone(WINDOW + 60, 90));
    await sleep(2000);
    const metersMs = await perEvent();
    const pressed = Date.now();
    await page.getByRole('button', { name: 'Stop listening' }).click({ timeout: 120_000 });
    let reached = null;
    for (let i = 0; i < 600 && reached === null; i += 1) {
      reached = (await lastSession())?.close_stream_at ?? null;
      if (reached === null) await sleep(100);
    }
    await browser.close();
    return { quietMs, metersMs, stopMs: reached === null ? null : reached - pressed, huge: HUGE };
  } finally {
    player?.stop();
    await stop();
  }
}

const loadNow = () => loadavg().map((l) => l.toFixed(1)).join(' ');

let port = 9560;
for (const app of apps) {
  if (process.env.LONG_WORD) {
    const r = await longWord(app, port++);
    console.log(`${app.slice(-52)}: with ${r.huge ? `a word of ${(r.huge / 1048576).toFixed(1)} MiB` : 'no long word'} shown, page task time ` +
      `per transcript event ${r.quietMs.toFixed(1)} ms (${r.metersMs.toFixed(1)} ms with the meters moving); ` +
      `Stop reached the speech service after ${r.stopMs === null ? 'never (60 s)' : `${r.stopMs} ms`}`);
    console.log(`targets: under 50 ms per event, Stop within 200 ms (load average ${loadNow()})`);
    continue;
  }
  const rows = await hour(app, port++);
  console.log(`A long call, ${app.slice(-52)}; each row ${WINDOW} s at a talker's pace after fast-forwarding to that minute of talk`);
  console.log(
    `${'minute'.padStart(6)} ${'chars'.padStart(8)} ${'tree CPU'.padStart(9)} ${'renderer'.padStart(9)} ${'private'.padStart(10)} ${'(range)'.padStart(12)}` +
      `   page ms/s: ${'layout'.padStart(6)} ${'style'.padStart(6)} ${'script'.padStart(6)}   ${'JS heap'.padStart(9)} ${'in use'.padStart(9)} ${'nodes'.padStart(6)}`,
  );
  for (const r of rows) {
    console.log(
      `${String(r.minute).padStart(6)} ${String(r.chars).padStart(8)} ${`${r.tree.toFixed(1)} %`.padStart(9)} ` +
        `${`${r.renderer.toFixed(1)} %`.padStart(9)} ${`${r.privateMiB.toFixed(1)} MiB`.padStart(10)}` +
        ` ${`(${r.privateRange.map((x) => x.toFixed(1)).join('–')})`.padStart(12)}` +
        `             ${r.layoutMs.toFixed(1).padStart(6)} ${r.styleMs.toFixed(1).padStart(6)} ${r.scriptMs.toFixed(1).padStart(6)}   ` +
        `${`${r.heapTotalMiB.toFixed(1)} MiB`.padStart(9)} ${`${r.heapMiB.toFixed(1)} MiB`.padStart(9)} ${String(r.nodes).padStart(6)}` +
        (r.collectedMiB === undefined ? '' : `   after a full collection ${r.collectedMiB.toFixed(1)} MiB`),
    );
  }
  // The same private memory split by the engine's heaps (see heapsMiB).
  const split = (h) => ['script', 'document', 'partitions', 'other'].map((k) => h[k].toFixed(1).padStart(k.length + 2)).join(' ');
  console.log(`${'minute'.padStart(6)}   private by heap, MiB:   script document partitions other`);
  for (const r of rows) console.log(`${String(r.minute).padStart(6)}   ${' '.repeat(20)}${split(r.heaps)}`);
  const end = rows.at(-1).endCollected;
  console.log(`${'end'.padStart(6)}   after a full collection ${split(end.heaps)}   private ${end.privateMiB.toFixed(1)} MiB`);
  const first = rows[0];
  const last = rows.at(-1);
  console.log(`minute ${last.minute} against minute ${first.minute}: tree CPU ${((last.tree / first.tree - 1) * 100).toFixed(0)} %, ` +
    `private memory ${((last.privateMiB / first.privateMiB - 1) * 100).toFixed(0)} % (target: within 15 %; load average ${loadNow()})`);
}
