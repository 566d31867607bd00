// A scripted call through the real capture screen, against the devstack stand-ins:
//   1. final transcript chunk reaching the main page -> its field shown (10 utterances);
//   2. what can be seen of audio -> socket from outside: paplay start -> first frame that
//      carries the tone, and frame inter-arrival times over about a minute of audio;
//   3. the main page's memory over a long, time-compressed call, beside the transcript's size.
// The stand-ins must be running (devstack/start) and the session's env sourced; take
// /tmp/rozeviz-e2e.lock around the run, the ports are shared with end-to-end runs.
//   node bench/app/capture.mjs APP_BINARY
// LONG_CALL_SECONDS (default 240) sets the audio length of part 3.
import { readFileSync } from 'node:fs';
import { chooseVirtualMic, json, play, startApp as startAppWith, title, tone, waitTitle } from './call.mjs';
import { sleep, startRelay as relayTo, stats, treeMemory } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/capture.mjs APP_BINARY');
  process.exit(2);
}

const SPEECH_PORT = Number(process.env.DEVSTACK_SPEECH_PORT ?? '54330');
const SPEECH = `http://127.0.0.1:${SPEECH_PORT}`;
const RELAY_PORT = Number(process.env.CAPTURE_RELAY_PORT ?? '54339');
const LONG_CALL_SECONDS = Number(process.env.LONG_CALL_SECONDS ?? '240');

// Each utterance adds one field the stand-in's rule-based extract fills (checked against
// devstack/backend/functions/extractRules.js), so every field has exactly one cause.
const UTTERANCES = [
  ['driver_location', "Hey, it's Tom at Blue Ridge Brokerage. Your truck is in Dallas, TX, right?"],
  ['pickup_location', "I've got a load picking up in Amarillo, TX."],
  ['delivery_location', 'It delivers to Tulsa, Oklahoma.'],
  ['stops', 'It has a stop in Joliet, Illinois.'],
  ['equipment_type', "You'll need a reefer for this one."],
  ['weight', "It's 43,000 pounds."],
  ['commodity', 'Commodity is frozen chicken.'],
  ['miles', "It's 840 loaded miles."],
  ['rate', 'Rate is 2.80 per mile.'],
  ['additional_notes', "There's a lumper at the receiver."],
];
// Wider than the live extraction's spacing (4 s + 1.5 s), so each utterance gets its own pass.
const UTTERANCE_GAP_MS = 6500;

const startApp = (port) => startAppWith(app, port);
const speech = (method, path, body) =>
  json(`${SPEECH}${path}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });


const ms = (x) => (x == null ? 'n/a' : `${Math.round(x)} ms`);
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

// ---- 1 and 2: one call of ten utterances over about a minute of tone -------------------
async function fieldsAndAudio(relay) {
  const { browser, page, stop } = await startApp(9510);
  try {
    await speech('DELETE', '/devstack/v1/speech/sessions');
    await speech('DELETE', '/devstack/v1/speech/script');
    await speech('POST', '/devstack/v1/speech/script', {
      results: UTTERANCES.map(([, text], i) => ({ after_ms: 3000 + i * UTTERANCE_GAP_MS, text, is_final: true, confidence: 0.95 })),
    });
    // Recorded in the page so the page's own clock and event loop are what is measured.
    await page.evaluate(async (keys) => {
      const rec = { chunks: [], fields: {} };
      window.__captureBench = rec;
      await window.__SHELL__.listen('transcript:chunk', (r) => {
        if (r.payload?.is_final) rec.chunks.push({ at: Date.now(), text: r.payload.text });
      });
      rec.timer = setInterval(() => {
        for (const key of keys) {
          if (rec.fields[key]) continue;
          const el = document.getElementById(`lf-field-${key}`);
          if (el && el.value) rec.fields[key] = { at: Date.now(), value: el.value };
        }
      }, 10);
    }, UTTERANCES.map(([key]) => key));

    const audioSeconds = Math.ceil((3000 + UTTERANCES.length * UTTERANCE_GAP_MS) / 1000) + 2;
    const file = tone(audioSeconds);
    const relayFrom = relay.sessions.length;
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    // Let silence flow first so the tone's first frame stands out from the stream's start.
    await sleep(1500);
    const player = play(file);
    await player.done;
    await page.waitForFunction((n) => Object.keys(window.__captureBench.fields).length >= n, UTTERANCES.length, {
      timeout: 20_000,
      polling: 100,
    }).catch(() => console.log('  (not every field filled within 20 s of the audio ending)'));
    const rec = await page.evaluate(() => {
      clearInterval(window.__captureBench.timer);
      return window.__captureBench;
    });
    await page.getByRole('button', { name: 'Stop listening' }).click();
    await waitTitle(page, 'Ready to send').catch(() => {});

    console.log('--- 1. final transcript chunk in the main page -> its field non-empty (10 ms polling) ---');
    const delays = [];
    for (const [key, text] of UTTERANCES) {
      const chunk = rec.chunks.find((c) => c.text === text);
      const field = rec.fields[key];
      const d = chunk && field ? field.at - chunk.at : null;
      if (d != null) delays.push(d);
      console.log(`  ${key.padEnd(18)} ${ms(d).padStart(8)}  ${field ? JSON.stringify(field.value) : '(never filled)'}`);
    }
    const s = stats(delays);
    console.log(`  over ${delays.length} utterances: median ${ms(s.median)}, min ${ms(s.min)}, max ${ms(s.max)}`);
    console.log('  (includes the page\'s live-extraction debounce and the extract call to the backend stand-in)');

    const [session] = await speech('GET', '/devstack/v1/speech/sessions');
    const relayed = relay.sessions[relayFrom];
    console.log('--- 2. audio -> socket, as far as it is visible from outside ---');
    if (session) {
      console.log(`  stand-in: socket open -> first audio byte: ${ms(session.first_byte_at - session.opened_at)}`);
      console.log(
        `  stand-in: ${session.frames} frames, ${session.bytes} bytes (${(session.bytes / 32000).toFixed(1)} s of audio) in ` +
          `${((session.last_byte_at - session.first_byte_at) / 1000).toFixed(1)} s; mean ${(session.bytes / session.frames).toFixed(0)} bytes/frame`,
      );
    }
    if (relayed) {
      const frames = relayed.frames;
      const loud = frames.find((f) => f.at >= player.spawnedAt && f.rms > 0.05);
      console.log(`  paplay spawned -> first frame carrying the tone at the relay: ${loud ? ms(loud.at - player.spawnedAt) : 'n/a'}`);
      console.log('    (upper bound: includes paplay start-up, the sound server\'s buffering, the capture block, resampling, framing and the socket)');
      const gaps = frames.slice(1).map((f, i) => f.at - frames[i].at);
      const g = stats(gaps);
      console.log(
        `  frame inter-arrival at the relay over ${((frames.at(-1).at - frames[0].at) / 1000).toFixed(1)} s, ${frames.length} frames: ` +
          `median ${g.median.toFixed(1)} ms, p99 ${g.p99.toFixed(1)} ms, max ${g.max.toFixed(1)} ms`,
      );
      const b = stats(frames.map((f) => f.bytes));
      console.log(`  frame size: median ${b.median} bytes (${(b.median / 32).toFixed(1)} ms of audio), min ${b.min}, max ${b.max}`);
      // Frames that arrive together count as one delivery; the gaps between deliveries show the
      // real cadence when the app writes several frames at once.
      const bursts = [];
      for (const f of frames) if (!bursts.length || f.at - bursts.at(-1).last > 2) bursts.push({ first: f.at, last: f.at }); else bursts.at(-1).last = f.at;
      const bg = stats(bursts.slice(1).map((x, i) => x.first - bursts[i].first));
      console.log(`  deliveries (frames less than 2 ms apart joined): ${bursts.length}, gap median ${bg.median.toFixed(1)} ms, p99 ${bg.p99.toFixed(1)} ms`);
    }
    await browser.close();
  } finally {
    await stop();
  }
}

// ---- 3: memory over a long call, compressed in time ------------------------------------
function rendererPids(root) {
  const out = [];
  const walk = (pid) => {
    let kids = [];
    try {
      kids = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {}
    for (const kid of kids) {
      try {
        if (readFileSync(`/proc/${kid}/cmdline`, 'utf8').includes('--type=renderer')) out.push(kid);
      } catch {}
      walk(kid);
    }
  };
  walk(root);
  return out;
}

async function longCall() {
  // About 30 minutes of a call said at ~150 words a minute: ~300 finals of ~15 words, each
  // with an interim before it, squeezed into LONG_CALL_SECONDS of audio.
  const finals = 300;
  const spacing = Math.floor(((LONG_CALL_SECONDS - 10) * 1000) / finals);
  const results = [];
  let said = 0;
  for (let i = 0; i < finals; i++) {
    const text = `${UTTERANCES[i % UTTERANCES.length][1]} Okay, number ${i + 1}, let me check on that for you.`;
    said += text.length + 1;
    const at = 5000 + i * spacing;
    results.push({ after_ms: at, text: text.split(' ').slice(0, 5).join(' '), is_final: false, confidence: 0.7 });
    results.push({ after_ms: at + Math.floor(spacing / 2), text, is_final: true, confidence: 0.95 });
  }
  const { proc, browser, page, stop } = await startApp(9511);
  try {
    await speech('DELETE', '/devstack/v1/speech/sessions');
    await speech('DELETE', '/devstack/v1/speech/script');
    await speech('POST', '/devstack/v1/speech/script', { results });
    const cdp = await page.context().newCDPSession(page);
    const sample = async (label) => {
      // performance.memory is rounded to coarse steps without a command-line flag; the
      // DevTools heap figure is exact.
      const coarse = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? null);
      const before = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      await cdp.send('HeapProfiler.collectGarbage');
      const after = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      const text = await page.evaluate(() => document.querySelector('[data-testid=live-transcript]')?.textContent ?? '');
      const renderers = rendererPids(proc.pid).map((pid) => `${pid}: ${treeMemory(pid).rssMiB.toFixed(1)} MiB`);
      const tree = treeMemory(proc.pid);
      console.log(
        `  ${label.padEnd(7)} JS heap ${mib(before)} (after GC ${mib(after)}; performance.memory ${coarse == null ? 'n/a' : mib(coarse)}); ` +
          `renderer RSS ${renderers.join(', ') || 'n/a'}; app tree RSS ${tree.rssMiB.toFixed(1)} MiB; ` +
          `transcript shown ${text.length} chars`,
      );
    };
    console.log(`--- 3. main page memory over a long call (${finals} finals + ${finals} interims, ${said} chars, in ${LONG_CALL_SECONDS} s of audio) ---`);
    const file = tone(LONG_CALL_SECONDS);
    await page.getByRole('button', { name: 'Start listening' }).click();
    await waitTitle(page, 'Listening…');
    const player = play(file);
    await sleep(3000);
    await sample('start');
    await sleep(LONG_CALL_SECONDS * 500 - 3000);
    await sample('middle');
    await player.done;
    await sleep(1000);
    await sample('end');
    await page.getByRole('button', { name: 'Stop listening' }).click();
    await waitTitle(page, 'Ready to send', 30_000).catch(() => {});
    await sleep(2000);
    await sample('stopped');
    await browser.close();
  } finally {
    await stop();
  }
}

const relay = relayTo(SPEECH_PORT, RELAY_PORT);
try {
  process.env.ROZEVIZ_LISTEN_URL = `ws://127.0.0.1:${RELAY_PORT}/v1/listen`;
  await fieldsAndAudio(relay);
  await longCall();
} finally {
  await relay.close();
}
