// Nothing the dispatcher saw or typed is lost when the backend goes away during a call:
// the backend stand-in is stopped by its PID mid-capture, the dispatcher edits, stops and
// finishes two loads (the app even restarts in between), and once it is back both rows
// arrive whole, outcomes included, once each. Then the speech service is stopped
// mid-capture, and what the screen shows of that call is saved.
import { test, expect, type Page } from '@playwright/test';
import { launchApp, type RunningApp } from '../support/app';
import { LISTEN_URL, chooseVirtualMic, loadsOf, playIntoMic, quitLikeAUser, scriptSpeech, signUp } from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { restartableBackend, startStandIn, stopStandIn } from '../support/standins';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
let backend: Awaited<ReturnType<typeof restartableBackend>> | undefined;

test.afterEach(async () => {
  await app?.stop();
  app = undefined;
  await backend?.restore();
  backend = undefined;
});

const field = (page: Page, key: string) => page.locator(`#lf-field-${key}`);
const saveLine = (page: Page) => page.getByTestId('save-status');
const title = (page: Page) => page.getByTestId('capture-title');

// One utterance a second of tone; `gap` seconds of silence in the script after the first.
function script(utterances: string[], gap: number) {
  return { results: utterances.map((text, i) => ({ after_bytes: 32000 * (i === 0 ? 1 : i + 1 + gap), text, is_final: true })) };
}

/** The app started for a new account that captures the virtual microphone alone. */
async function newDispatcherAtTheMic(email: string): Promise<Page> {
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, email, 'haul-it-42');
  await chooseVirtualMic(page);
  await page.keyboard.press('Escape');
  return page;
}

async function startCapture(page: Page, utterances: string[], gap: number) {
  await scriptSpeech(script(utterances, gap));
  await page.getByRole('button', { name: /^Start (listening|a new load)$/ }).click();
  await expect(title(page)).toHaveText('Listening…', { timeout: scaled(20_000) });
  return playIntoMic(utterances.length + gap + 2);
}

const CALL_A = [
  "It's Tom at Blue Ridge. Reefer load picking up in Amarillo, TX on 6/24 at 7 AM.",
  'It delivers to Tulsa, Oklahoma on Thursday 6/26 at 6 AM, appointment.',
  "It's 43,000 pounds of frozen chicken, PO number 4471.",
];
const CALL_B = [
  "This is Ana at Lone Pine. Dry van picking up in Dallas, TX on 7/2 at 9 AM.",
  'It delivers to Atlanta, Georgia on Friday 7/4.',
  'Rate is 2,100 dollars, reference number 88120.',
];

test('loads finished while the backend is away are saved whole, outcomes included, once each, when it is back', async () => {
  test.setTimeout(scaled(600_000));
  backend = await restartableBackend();
  const email = `outage-${Date.now()}@example.test`;
  let page = await newDispatcherAtTheMic(email);

  // Call A: the first utterance is read and saved, then the backend goes away.
  let played = await startCapture(page, CALL_A, 5);
  await expect(field(page, 'pickup_location')).toHaveValue('Amarillo, TX', { timeout: scaled(20_000) });
  await expect.poll(async () => (await loadsOf(email)).length, { timeout: scaled(15_000) }).toBe(1);
  await backend.stop();
  await expect(page.getByTestId('live-transcript')).toContainText('PO number 4471', { timeout: scaled(30_000) });
  await played;
  // The dispatcher corrects the pickup; its autosave cannot reach the backend.
  await field(page, 'pickup_location').fill('Canyon, TX');
  await field(page, 'pickup_location').press('Tab');
  await expect(saveLine(page)).toHaveText('Not saved yet — will retry', { timeout: scaled(20_000) });
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(title(page)).toHaveText(/Ready to send|Tap to capture a load/, { timeout: scaled(20_000) });
  await expect(saveLine(page)).toHaveText('Not saved yet — will retry', { timeout: scaled(20_000) });
  await sizeMainWindow(app!, 800, 600);
  await shot(page, 'outage-not-saved-800x600');
  await page.getByRole('button', { name: 'Finish & start next load' }).click();
  const prompt = page.getByTestId('outcome-prompt');
  await expect(prompt).toContainText('Not saved yet — will retry.');
  await expect(prompt).not.toContainText('Already saved');
  await shot(page, 'outage-outcome-prompt-800x600');
  await prompt.getByRole('button', { name: 'Booked it' }).click();
  // The form is free for the next call; the load waits and says so.
  await expect(title(page)).toHaveText('Tap to capture a load');
  await expect(field(page, 'pickup_location')).toHaveCount(0);
  await expect(page.getByRole('alert')).toContainText('Not saved yet — will retry. The load you finished is kept on this computer.');
  await sizeMainWindow(app!, 420, 520);
  await shot(page, 'outage-waiting-notice-420x520');
  await sizeMainWindow(app!, 800, 600);

  // The backend is back: the next call's start reaches it, and call A goes first.
  await backend.start();
  played = await startCapture(page, CALL_B, 8);
  await expect
    .poll(async () => (await loadsOf(email)).find((l: { outcome: string }) => l.outcome === 'booked'), { timeout: scaled(30_000) })
    .toMatchObject({ pickup_location: 'Canyon, TX', transcript: CALL_A.join(' ') });
  await expect(page.getByRole('alert')).toHaveCount(0);

  // Call B: an edit made during the capture is kept over the live pass that follows it.
  await expect(field(page, 'pickup_location')).toHaveValue('Dallas, TX', { timeout: scaled(20_000) });
  await field(page, 'pickup_location').fill('Mesquite, TX');
  await field(page, 'pickup_location').press('Tab');
  await expect(field(page, 'delivery_location')).toHaveValue('Atlanta, GA', { timeout: scaled(30_000) });
  await expect(field(page, 'pickup_location')).toHaveValue('Mesquite, TX');
  await backend.stop();
  await expect(page.getByTestId('live-transcript')).toContainText('reference number 88120', { timeout: scaled(30_000) });
  await played;
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(saveLine(page)).toHaveText('Not saved yet — will retry', { timeout: scaled(20_000) });
  await page.getByRole('button', { name: 'Finish & start next load' }).click();
  await page.getByTestId('outcome-prompt').getByRole('button', { name: "Didn't get it" }).click();
  await expect(title(page)).toHaveText('Tap to capture a load');

  // A restart while it waits keeps it too.
  await quitLikeAUser(app!);
  app = await launchApp({ profile: app!.profile, env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  page = await app.page('index.html');
  const notice = page.getByRole('alert');
  await expect(notice).toContainText('Not saved yet — will retry.', { timeout: scaled(20_000) });
  await backend.start();
  await notice.getByRole('button', { name: 'Retry' }).click();
  await expect
    .poll(async () => (await loadsOf(email)).find((l: { outcome: string }) => l.outcome === 'lost'), { timeout: scaled(30_000) })
    .toMatchObject({ pickup_location: 'Mesquite, TX', delivery_location: 'Atlanta, GA', transcript: CALL_B.join(' ') });
  const rows = await loadsOf(email);
  expect(rows).toHaveLength(2);
  expect(rows.map((l: { outcome: string }) => l.outcome).sort()).toEqual(['booked', 'lost']);
});

test('a capture whose speech service goes away mid-call is saved as the screen shows it', async () => {
  test.setTimeout(scaled(120_000));
  const email = `speech-gone-${Date.now()}@example.test`;
  const page = await newDispatcherAtTheMic(email);
  const played = await startCapture(page, CALL_A, 0);
  await expect(page.getByTestId('live-transcript')).toContainText('PO number 4471', { timeout: scaled(30_000) });
  try {
    await stopStandIn('speech');
    await expect(title(page)).toHaveText('Ready to send', { timeout: scaled(20_000) });
    await expect
      .poll(async () => (await loadsOf(email))[0], { timeout: scaled(30_000) })
      .toMatchObject({ pickup_location: 'Amarillo, TX', delivery_location: 'Tulsa, OK', commodity: 'Frozen chicken', transcript: CALL_A.join(' ') });
    await expect(saveLine(page)).toHaveText(/^Saved/);
    expect(await loadsOf(email)).toHaveLength(1);
  } finally {
    await played;
    await startStandIn('speech');
  }
});
