// The road of one load in the real app: sign up, leave the audio source as it comes (both
// sides of the call), capture a scripted broker call heard through the computer, watch the transcript and the fields fill, correct the rate, stop,
// see the load saved in the backend stand-in, copy the driver message, and answer how the
// call ended when the next capture starts.
import { test, expect, type Page } from '@playwright/test';
import { readClipboard } from '../support/clipboard';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchApp, type RunningApp } from '../support/app';
import { BACKEND, LISTEN_URL, json, loadsOf, scriptSpeech, signUp } from '../support/dispatcher';
import { scaled } from '../support/time';

const SHOTS = resolve(__dirname, '../test-results');

// The reefer call of the extract function's scripts, said in four utterances.
const UTTERANCES = [
  "Hey, it's Tom at Blue Ridge Brokerage. I've got a reefer load picking up in Amarillo, TX on 6/24 at 7 AM, FCFS 7 AM to 11 AM.",
  'It has a stop in Joliet, Illinois.',
  'Then it delivers to Tulsa, Oklahoma on Thursday 6/26 at 6 AM, appointment.',
  "It's 43,000 pounds of frozen chicken. Rate is 2.80 per mile on 840 loaded miles.",
];

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

const field = (page: Page, key: string) => page.locator(`#lf-field-${key}`);

test('a scripted broker call becomes a saved load, a driver message on the clipboard and a booked outcome', async () => {
  test.setTimeout(scaled(120_000));
  mkdirSync(SHOTS, { recursive: true });
  const email = `load-${Date.now()}@example.test`;
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, email, 'haul-it-42');
  // Room for both columns of the capture screen in the screenshots.
  await page.evaluate(() => (window as any).__SHELL__.invoke('toggle_maximize_main', {}));

  await scriptSpeech({
    results: [
      { after_bytes: 16000, text: "Hey, it's Tom at Blue Ridge", is_final: false, confidence: 0.7 },
      ...UTTERANCES.map((text, i) => ({ after_bytes: 32000 * (i + 1), text, is_final: true })),
    ],
  });

  // Both sides of the call, as a dispatcher leaves it: the broker is heard through the
  // computer (the `spk` sink), the dispatcher through the virtual microphone.
  await expect(page.getByTestId('capture-title')).toHaveText('Tap to capture a load');
  await page.getByRole('button', { name: /Audio source & options/ }).click();
  const both = page.getByRole('radio', { name: /Both sides of the call/ });
  await expect(both).toHaveAttribute('aria-checked', 'true');
  await expect(both).toContainText('Recommended');

  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-load-'));
  const tone = join(dir, 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', '8', 'sine', '330', 'vol', '0.5']);
  const player = spawn('paplay', ['-d', 'spk', tone], { stdio: 'ignore' });
  const played = new Promise((r) => player.once('exit', r));

  await page.getByRole('button', { name: 'Start listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  const transcript = page.getByTestId('live-transcript');
  await expect(transcript).toContainText('Amarillo, TX', { timeout: scaled(20_000) });
  await expect(field(page, 'pickup_location')).toHaveValue('Amarillo, TX', { timeout: scaled(15_000) });
  await expect(page.getByTestId('source-meter-system')).toHaveText('System Audio');
  await expect(page.getByTestId('source-meter-mic')).toHaveText('Microphone');
  await page.screenshot({ path: resolve(SHOTS, 'load-listening.png') });
  await expect(transcript).toContainText('840 loaded miles', { timeout: scaled(20_000) });
  await played;

  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Ready to send', { timeout: scaled(20_000) });
  await expect(field(page, 'delivery_location')).toHaveValue('Tulsa, OK', { timeout: scaled(15_000) });
  await expect(field(page, 'equipment_type')).toHaveValue('Reefer');
  await expect(field(page, 'miles')).toHaveValue('840');
  // Confidence badges show beside the filled fields.
  await expect(page.locator('[data-field=pickup_location] .lf-conf')).toHaveText(/^(8\d|9\d|100)%$/);

  // The extract function read the whole call.
  const { extract, captures } = await json(`${BACKEND}/devstack/v1/functions`);
  expect(captures.at(-1).source).toBe('mixed');
  expect(extract.some((r: { transcript: string }) => r.transcript === UTTERANCES.join(' '))).toBe(true);

  // The dispatcher says the rate in their own words; it is committed in its canonical form.
  await field(page, 'rate').fill('2.80 per mile');
  await field(page, 'rate').press('Tab');
  await expect(field(page, 'rate')).toHaveValue('$2.80/mi ($2,352 total)');
  await expect(page.getByTestId('save-status')).toHaveText(/^Saved/, { timeout: scaled(10_000) });
  await expect
    .poll(async () => (await loadsOf(email))[0]?.rate, { timeout: scaled(10_000) })
    .toBe('$2.80/mi ($2,352 total)');
  const [saved] = await loadsOf(email);
  expect(await loadsOf(email)).toHaveLength(1);
  expect(saved).toMatchObject({
    pickup_location: 'Amarillo, TX',
    delivery_location: 'Tulsa, OK',
    equipment_type: 'Reefer',
    weight: '43,000 lbs',
    commodity: 'Frozen chicken',
    stops: 'Joliet, IL',
    rate_usd: 2352,
    miles: 840,
    outcome: 'pending',
    status: 'active',
    captured_by_email: email,
    title: 'Amarillo, TX → Tulsa, OK — 6/24, 7:00 AM',
    transcript: UTTERANCES.join(' '),
  });
  expect(saved.confidence.pickup_location).toBeGreaterThanOrEqual(0.8);

  // Copy the driver message.
  await page.getByRole('button', { name: 'Copy', exact: true }).click();
  await expect(page.getByText('Copied to clipboard!')).toBeVisible();
  const clipboard = readClipboard();
  expect(clipboard).toBe(
    [
      'Pick up: Amarillo, TX - 6/24, 7:00 AM FCFS 7am-11am',
      'Stop 1: Joliet, IL',
      'Stop 2: Tulsa, OK - Thu 6/26, 6:00 AM Appointment',
      'Equipment: Reefer',
      'Weight: 43,000 lbs',
      'Commodity: Frozen chicken',
      'Rate: $2.80/mi ($2,352 total)',
    ].join('\n\n'),
  );
  await expect.poll(async () => (await loadsOf(email))[0].copied_at).not.toBeNull();
  await page.screenshot({ path: resolve(SHOTS, 'load-after-call.png') });

  // The next capture asks how this call ended.
  await page.getByRole('button', { name: 'Start a new load' }).click();
  const prompt = page.getByTestId('outcome-prompt');
  await expect(prompt).toBeVisible();
  await expect(prompt).toContainText('Amarillo, TX → Tulsa, OK');
  await expect(prompt).toContainText('Close it out before the next call.');
  await page.screenshot({ path: resolve(SHOTS, 'load-outcome-prompt.png') });
  await prompt.getByRole('button', { name: 'Booked it' }).click();
  await expect.poll(async () => (await loadsOf(email))[0].outcome).toBe('booked');
  await expect
    .poll(async () => (await json(`${BACKEND}/devstack/v1/functions`)).score.some((r: { load_id: string }) => r.load_id === saved.id))
    .toBe(true);
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Tap to capture a load', { timeout: scaled(20_000) });
  expect(await loadsOf(email)).toHaveLength(1);
});

test('a word of megabytes in the call shows cut in the transcript, and the page still answers Stop', async () => {
  test.setTimeout(scaled(180_000));
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, `long-word-${Date.now()}@example.test`, 'haul-it-42');
  // The service repeats each word in its list of words: a 5 MiB word is a 15 MiB message.
  const word = 'x'.repeat(5 * 1024 * 1024);
  await scriptSpeech({
    results: [
      { after_bytes: 16000, text: 'Pickup in Dallas', is_final: true },
      { after_bytes: 32000, text: word, is_final: true },
      { after_bytes: 48000, text: 'Delivers to Atlanta.', is_final: true },
    ],
  });
  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-load-'));
  const tone = join(dir, 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', '20', 'sine', '330', 'vol', '0.5']);
  const player = spawn('paplay', ['-d', 'spk', tone], { stdio: 'ignore' });
  try {
    await page.getByRole('button', { name: 'Start listening' }).click();
    await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
    const transcript = page.getByTestId('live-transcript');
    await expect(transcript).toContainText('Delivers to Atlanta.', { timeout: scaled(60_000) });
    // Drawn cut, so the page never lays out megabytes of one line; the whole word stays on its element.
    const shown = await transcript.evaluate((box) => ({
      chars: box.textContent!.length,
      word: (box.querySelector('[data-word]') as HTMLElement | null)?.dataset.word?.length ?? 0,
    }));
    expect(shown.word).toBe(word.length);
    expect(shown.chars).toBeLessThan(2000);
    // A page busy laying out the word would never take this press.
    await page.getByRole('button', { name: 'Stop listening' }).click();
    await expect(page.getByTestId('capture-title')).not.toHaveText('Listening…', { timeout: scaled(20_000) });
  } finally {
    player.kill();
  }
});
