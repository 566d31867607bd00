// Telegram delivery, feedback and the back office in the real app: a dispatcher links a
// chat through the settings (the stand-in's hook plays the bot's Start), finishes a
// captured load and finds its driver message in what the local bot sent; the third
// finished load brings the feedback offer, and the answer reaches the backend; made staff,
// the same account reads that feedback in the back office and publishes a release there,
// which the update check then offers.
import { test, expect, type Page } from '@playwright/test';
import { readClipboard } from '../support/clipboard';
import { launchApp, newProfile, type Profile, type RunningApp } from '../support/app';
import {
  answerConfirm,
  backend,
  chooseVirtualMic,
  expectAccessible,
  LISTEN_URL,
  playIntoMic,
  scriptSpeech,
  signUp,
} from '../support/dispatcher';
import { openedFromNow } from '../support/opened';
import { shot, sizeMainWindow } from '../support/screens';
import { scaled } from '../support/time';

// One of the extract function's scripts: the load it reads is known.
const CALL = 'Load is Columbus, OH to Chicago, IL, dry van, drop and hook at the receiver. Pays $1,250.';
const RELEASE = '99.1.0';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
  await backend('DELETE', '/devstack/v1/releases');
});

async function start(profile: Profile): Promise<Page> {
  app = await launchApp({ profile, env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  return app.page('index.html');
}

async function openMenuItem(page: Page, name: string | RegExp) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name }).click();
}

test('a linked chat gets finished loads, the third finished load offers feedback, and staff publish a release', async () => {
  test.setTimeout(scaled(240_000));
  const email = `office-${Date.now()}@example.test`;
  const profile = newProfile();
  let page = await start(profile);
  await signUp(page, email);

  // Settings → Telegram: Connect hands the bot link to the system; the bot's Start links the chat.
  await openMenuItem(page, 'Settings');
  await page.getByRole('button', { name: 'Telegram' }).click();
  const card = page.getByRole('region', { name: 'Loads in Telegram' });
  await expect(card.getByText('Not connected')).toBeVisible();
  const opened = openedFromNow();
  await card.getByRole('button', { name: 'Connect Telegram' }).click();
  await expect(card.getByText('Waiting for Telegram…')).toBeVisible();
  await shot(page, 'telegram-waiting-800x600');
  await expect.poll(() => opened.since().length, { timeout: scaled(10_000) }).toBe(1);
  const [link] = opened.since();
  expect(link).toMatch(/^https:\/\/t\.me\/rozeviz_local_bot\?start=[A-Za-z0-9_-]{43}$/);
  const { chat_id: chat } = await backend('POST', '/devstack/v1/telegram/start', { url: link, username: 'dana_d' });
  await expect(card.getByText('Connected')).toBeVisible({ timeout: scaled(10_000) });
  await expect(card).toContainText('Sending to @dana_d.');
  await expectAccessible(page, 'the Telegram settings');
  await shot(page, 'telegram-connected-800x600');
  await sizeMainWindow(app!, 420, 520);
  await shot(page, 'telegram-connected-420x520');
  await sizeMainWindow(app!, 800, 600);
  await page.keyboard.press('Escape');

  // Two loads finished before this computer; the memory of the offer is per user.
  await page.evaluate(() => {
    // The backend client's stored session (not the bare signed-in marker) names the user.
    const session = Object.keys(localStorage)
      .filter((k) => k.startsWith('sb-') && k.endsWith('-auth-token'))
      .map((k) => JSON.parse(localStorage.getItem(k)!))
      .find((value) => typeof value?.user?.id === 'string');
    const userId = session.user.id;
    localStorage.setItem(`rozeviz.feedback.${userId}`, JSON.stringify({ finished: 2 }));
  });

  // A captured call: when it ends, the load goes to the linked chat as its driver message.
  await scriptSpeech({ results: [{ after_bytes: 32000, text: CALL, is_final: true }] });
  await chooseVirtualMic(page);
  const played = playIntoMic(3);
  await page.getByRole('button', { name: 'Start listening' }).click();
  await expect(page.getByTestId('live-transcript')).toContainText('Columbus, OH', { timeout: scaled(20_000) });
  // The live extraction fills the load while the call goes on; the stop then finishes it.
  await expect(page.locator('#lf-field-pickup_location')).toHaveValue('Columbus, OH', { timeout: scaled(20_000) });
  await played;
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByRole('button', { name: 'Finish & start next load' })).toBeVisible({ timeout: scaled(15_000) });
  const sent = async () => (await backend('GET', `/devstack/v1/telegram/sent?chat_id=${chat}`)).messages.map((m: { text: string }) => m.text);
  await expect.poll(async () => (await sent()).some((text: string) => text.includes('Columbus, OH')), { timeout: scaled(15_000) }).toBe(true);
  // It is the message the dispatcher copies for the driver.
  await page.getByRole('button', { name: 'Copy', exact: true }).click();
  await expect
    .poll(readClipboard, { timeout: scaled(10_000) })
    .toContain('Columbus, OH');
  const copied = readClipboard();
  expect((await sent()).filter((text: string) => text.includes('Columbus, OH'))).toContain(copied);

  // Finishing it is the third finished load: the card offers the form.
  await page.getByRole('button', { name: 'Finish & start next load' }).click();
  await page.getByRole('button', { name: 'Booked it' }).click();
  const offer = page.getByRole('region', { name: 'Feedback' });
  await expect(offer).toContainText('How is RozevIZ working for you?', { timeout: scaled(10_000) });
  await shot(page, 'feedback-offer-800x600');
  await offer.getByRole('button', { name: 'Give feedback' }).click();
  const form = page.getByRole('dialog', { name: 'Send feedback' });
  await form.getByLabel('What worked well?').fill('The fields fill while I talk.');
  await form.getByRole('switch', { name: 'You may quote me on the RozevIZ website' }).check();
  await expect(form.getByLabel('The words to show, exactly as they would appear')).toHaveValue('The fields fill while I talk.');
  await expectAccessible(page, 'the feedback form');
  await shot(page, 'feedback-form-800x600');
  await form.getByRole('button', { name: 'Send' }).click();
  await expect(page.getByRole('dialog', { name: 'Thank you' })).toContainText('We will check your quote');
  await page.getByRole('button', { name: 'Close', exact: true }).last().click();

  // Made staff (as a founding member), the account sees the back office after a restart.
  await backend('POST', '/devstack/v1/staff', { email });
  await backend('POST', '/devstack/v1/releases', {
    version: RELEASE,
    notes: 'Loads in Telegram',
    published: false,
    package_file: '/etc/hostname',
    signature: 'untrusted comment: signed elsewhere',
  });
  await app!.stop();
  page = await start(profile);
  // From the keyboard: the menu opens with the staff's door as its first item.
  await page.getByRole('button', { name: 'Account and settings' }).focus();
  await page.keyboard.press('Enter');
  const door = page.getByRole('menuitem', { name: /^Staff/ });
  await expect(door).toHaveClass(/is-active/);
  await door.focus();
  await page.keyboard.press('Enter');
  const office = page.getByRole('dialog', { name: 'Staff' });
  await expect(office.getByRole('tab', { name: 'Alerts' })).toHaveAttribute('aria-selected', 'true');
  await expect(office.getByText('Staff activity')).toBeVisible();
  await office.getByRole('tab', { name: 'Usage' }).focus();
  await page.keyboard.press('Tab');
  await expect(office.getByRole('tab', { name: 'Feedback' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(office.getByRole('tab', { name: 'Feedback' })).toHaveAttribute('aria-selected', 'true');
  const entry = office.locator('[data-feedback]').first();
  await expect(entry).toContainText(`${email} · after Columbus, OH → Chicago, IL`);
  await expect(entry).toContainText('Worked: The fields fill while I talk.');
  await expect(entry).toContainText('Quote: waiting for review');
  await expectAccessible(page, 'the back office');
  await shot(page, 'staff-feedback-800x600');
  await office.getByRole('tab', { name: 'Usage' }).click();
  await expect(office.getByRole('columnheader', { name: 'Week of' })).toBeVisible();
  await shot(page, 'staff-usage-800x600');

  // Releases: publishing asks first (the engine's own box), then the update check offers it.
  await office.getByRole('tab', { name: 'Releases' }).click();
  const release = office.locator(`[data-release="${RELEASE}"]`);
  await expect(release).toContainText('Draft');
  const leaveDialog = () => {};
  page.on('dialog', leaveDialog);
  const clicking = release.getByRole('button', { name: 'Publish' }).click();
  await answerConfirm(app!, 'Return');
  await clicking;
  page.off('dialog', leaveDialog);
  await expect(release).toContainText('Published');
  await shot(page, 'staff-releases-800x600');
  await sizeMainWindow(app!, 420, 520);
  await shot(page, 'staff-releases-420x520');
  await office.getByRole('tab', { name: 'Alerts' }).click();
  await expect(office).toContainText(`release_update · v${RELEASE} status = "published"`);

  await app!.stop();
  page = await start(profile);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await expect(page.getByRole('menuitem', { name: `Update to v${RELEASE}` })).toBeVisible({ timeout: scaled(15_000) });
});
