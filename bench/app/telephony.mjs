// The telephony figures in the real app against the telephony stand-in: time from the
// stand-in sending an answered call to (1) the call popup shown and (2) `capture:state`
// running, in "always" mode with this computer's device known, over several calls.
// Needs the stand-ins (devstack/start); take /tmp/rozeviz-e2e.lock around it.
//   node bench/app/telephony.mjs APP_BINARY
import { json, launch, signUp, sleep, stats } from './harness.mjs';

const app = process.argv[2];
if (!app) {
  console.error('usage: node bench/app/telephony.mjs APP_BINARY');
  process.exit(2);
}
const ROUNDS = Number(process.env.TELEPHONY_ROUNDS ?? '15');
const TELEPHONY = `http://127.0.0.1:${process.env.DEVSTACK_TELEPHONY_PORT ?? '54350'}`;
process.env.ROZEVIZ_LISTEN_URL ??= `ws://127.0.0.1:${process.env.DEVSTACK_SPEECH_PORT ?? '54330'}/v1/listen`;
const hook = (name, body = {}) =>
  json(`${TELEPHONY}/devstack/v1/telephony/${name}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

const { browser, page: main, stop } = await launch(app, 9470);
try {
  await hook('reset');
  await signUp(main, `bench-telephony-${Date.now()}@example.test`, 'haul-it-42');
  await main.evaluate(() =>
    localStorage.setItem('rozeviz.ringcentral', JSON.stringify({ mode: 'always', ownDeviceId: 'devstack-softphone', popup: true })),
  );
  await main.reload();
  await main.getByRole('button', { name: 'Account and settings' }).waitFor();
  // The capture source: the virtual microphone alone.
  await main.getByRole('button', { name: /Audio source & options/ }).click();
  await main.getByRole('radio', { name: /Just my side/ }).click();
  await main.keyboard.press('Escape');

  const issued = await hook('jwt', { extensionId: '101' });
  await main.getByRole('button', { name: 'Account and settings' }).click();
  await main.getByRole('menuitem', { name: 'Settings' }).click();
  await main.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: /RingCentral/ }).click();
  await main.getByLabel('Client ID').fill(issued.clientId);
  await main.getByLabel('Client Secret').fill(issued.clientSecret);
  await main.getByLabel('JWT').fill(issued.jwt);
  await main.getByRole('button', { name: 'Advanced' }).click();
  await main.getByLabel('Server URL').fill(TELEPHONY);
  await main.getByRole('button', { name: 'Connect', exact: true }).click();
  await main.getByRole('status').filter({ hasText: 'Live' }).waitFor({ timeout: 30_000 });
  await main.keyboard.press('Escape');

  let popup;
  for (let i = 0; i < 200 && !popup; i++) {
    popup = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().endsWith('/callprompt.html'));
    if (!popup) await sleep(25);
  }
  await popup.evaluate(() => {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') window.__shown = Date.now();
    });
  });
  await main.evaluate(async () => {
    await window.__SHELL__.listen('capture:state', (r) => {
      if (r.payload?.running) window.__running = Date.now();
      else window.__stopped = Date.now();
    });
  });

  const toPopup = [];
  const toRunning = [];
  for (let round = 0; round < ROUNDS; round++) {
    await popup.evaluate(() => (window.__shown = 0));
    await main.evaluate(() => {
      window.__running = 0;
      window.__stopped = 0;
    });
    const sessionId = `bench-${round}-${Date.now()}`;
    const t0 = Date.now();
    await hook('call', { sessionId, steps: [{ code: 'Answered', sequence: 1 }] });
    let shown = 0;
    let running = 0;
    for (let i = 0; i < 400 && !(shown && running); i++) {
      shown = await popup.evaluate(() => window.__shown);
      running = await main.evaluate(() => window.__running);
      if (!(shown && running)) await sleep(10);
    }
    toPopup.push(shown ? shown - t0 : null);
    toRunning.push(running ? running - t0 : null);
    await hook('call', { sessionId, steps: [{ code: 'Disconnected', sequence: 2 }] });
    for (let i = 0; i < 600; i++) {
      const state = await main.evaluate(() => ({ stopped: window.__stopped, starting: document.querySelector('[data-testid=capture-title]')?.textContent }));
      if (state.stopped && !/Listening|Connecting|Starting/.test(state.starting ?? '')) break;
      await sleep(25);
    }
    // Let the final extraction and the save of this call's load finish before the next call.
    await sleep(1500);
  }
  const fmt = (s) => `median ${s.median} ms, p99 ${s.p99} ms (min ${s.min}, max ${s.max})`;
  console.log(`telephony: answered event -> popup shown: ${fmt(stats(toPopup))} over ${toPopup.filter(Boolean).length}/${ROUNDS} calls`);
  console.log(`telephony: answered event -> capture:state running: ${fmt(stats(toRunning))} over ${toRunning.filter(Boolean).length}/${ROUNDS} calls`);
} finally {
  await browser.close().catch(() => {});
  await stop();
}

