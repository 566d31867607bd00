// Running a team in the real app: an owner makes an organisation and a dispatcher's login
// in the console, the dispatcher signs in with the shown password and captures a load, and
// the owner reads it in Activity and the dispatcher's report; an existing account accepts
// an invitation from the banner; sample mode shows the invented organisation and refuses
// changes. Screenshots of each view at the window's own size and at its minimum.
import { test, expect, type Page } from '@playwright/test';
import { launchApp, type RunningApp } from '../support/app';
import {
  BACKEND,
  LISTEN_URL,
  captureScriptedCall,
  dismissTutorial,
  expectAccessible,
  json,
  latestCode,
  loadsOf,
  signIn,
  signOutFromSettings,
  signUp,
} from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

const CALL = [
  "Hey, it's Tom at Blue Ridge Brokerage. I've got a reefer load picking up in Amarillo, TX on 6/24 at 7 AM.",
  'Then it delivers to Tulsa, Oklahoma on Thursday 6/26 at 6 AM.',
  'Rate is 2.80 per mile on 840 loaded miles.',
];

const consoleShown = (page: Page) => page.locator('[data-admin-console]');
const section = (page: Page, name: string) => page.getByRole('navigation', { name: 'Admin sections' }).getByRole('button', { name });

/** From the capture screen: the settings' Organization section makes the organisation and opens the console. */
async function createOrganization(page: Page, name: string) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.locator('[data-section=organization]').click();
  await page.getByRole('textbox', { name: 'Organization name' }).fill(name);
  await page.getByRole('button', { name: 'Create organization' }).click();
  await page.getByRole('button', { name: 'Open admin console' }).click();
  await expect(consoleShown(page)).toBeVisible();
  await expect(page.locator('[data-org-name]')).toHaveText(name);
}

async function addDispatcher(page: Page, email: string) {
  await section(page, 'Team').click();
  await page.getByRole('textbox', { name: 'Email' }).fill(email);
  await page.getByRole('button', { name: 'Create account' }).click();
  await expect(page.locator('[data-credentials]')).toBeVisible();
}

async function signOutOfConsole(page: Page) {
  await section(page, 'Settings').click();
  await page.getByRole('button', { name: 'Sign out' }).click();
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
}

test('an owner makes a dispatcher login, the dispatcher captures a load, and the owner reads it in the console', async () => {
  test.setTimeout(scaled(180_000));
  const stamp = Date.now();
  const owner = `owner-${stamp}@example.test`;
  const dispatcher = `driver-desk-${stamp}@example.test`;
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, owner, 'haul-it-42');
  await createOrganization(page, 'Prairie Freight');
  await shot(page, 'team-overview-empty-800x600');

  await addDispatcher(page, dispatcher);
  const card = page.locator('[data-credentials]');
  await expect(card).toContainText('Account created');
  await expect(card.locator('[data-credential=email]')).toHaveText(dispatcher);
  const password = (await card.locator('[data-credential=password]').textContent())!.trim();
  expect(password).toMatch(/^[A-Za-z0-9]{14}$/);
  await expect(page.locator(`[data-member="${dispatcher}"]`)).toContainText('Joined');
  await expect(page.locator(`[data-member="${dispatcher}"]`).getByRole('button', { name: 'Reset password' })).toBeVisible();
  await expect(page.locator(`[data-member="${owner}"]`)).toContainText('owner');
  await expect(page.locator(`[data-member="${owner}"]`).getByRole('button', { name: /Remove|Reset password/ })).toHaveCount(0);
  await shot(page, 'team-members-800x600');
  await expectAccessible(page, 'team-members');
  await sizeMainWindow(app, 420, 520);
  await shot(page, 'team-members-420x520');
  await sizeMainWindow(app, 800, 600);

  // The password is shown once: gone after sign-out, and never stored on this computer.
  await signOutOfConsole(page);
  expect(await page.evaluate(() => JSON.stringify(localStorage))).not.toContain(password);

  // The dispatcher signs in with it and captures a load into the organisation.
  await signIn(page, dispatcher, password);
  await expect(consoleShown(page)).toHaveCount(0);
  await captureScriptedCall(page, CALL);
  const [saved] = await loadsOf(dispatcher);
  expect(saved).toMatchObject({ captured_by_email: dispatcher, pickup_location: 'Amarillo, TX' });
  expect(saved.org_id).toBeTruthy();
  await signOutFromSettings(page);

  // The owner opens straight into the console and finds it.
  await signIn(page, owner, 'haul-it-42');
  await expect(consoleShown(page)).toBeVisible();
  await expect(page.locator(`tr[data-dispatcher="${dispatcher}"]`)).toBeVisible();
  await shot(page, 'team-overview-800x600');
  await expectAccessible(page, 'team-overview');
  await section(page, 'Activity').click();
  const load = page.locator('[data-load]').first();
  await expect(load).toContainText('Amarillo, TX → Tulsa, OK');
  await expect(load).toContainText(dispatcher);
  await shot(page, 'team-activity-800x600');
  await expectAccessible(page, 'team-activity');
  await section(page, 'Overview').click();
  await page.locator(`tr[data-dispatcher="${dispatcher}"]`).focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { level: 2 })).toHaveText(dispatcher);
  await expect(page.locator('[data-load]')).toHaveCount(1);
  await expect(page.getByText('1 load', { exact: true })).toBeVisible();
  await shot(page, 'team-report-800x600');
  await expectAccessible(page, 'team-report');
  await sizeMainWindow(app, 420, 520);
  await shot(page, 'team-report-420x520');
  await sizeMainWindow(app, 800, 600);
  await page.getByRole('button', { name: '← All dispatchers' }).click();
  await section(page, 'Settings').click();
  await shot(page, 'team-settings-800x600');
  await expectAccessible(page, 'team-settings');
});

test('an existing account accepts an invitation from the banner; sample mode shows the invented team and refuses changes', async () => {
  test.setTimeout(scaled(150_000));
  const stamp = Date.now();
  const owner = `boss-${stamp}@example.test`;
  const invitee = `joiner-${stamp}@example.test`;
  app = await launchApp();
  const page = await app.page('index.html');
  await signUp(page, invitee, 'haul-it-42');
  await signOutFromSettings(page);
  await signUp(page, owner, 'haul-it-42');
  await createOrganization(page, 'Gulf Coast Dispatch');
  await addDispatcher(page, invitee);
  await expect(page.locator('[data-credentials]')).toContainText('Invitation sent');
  await expect(page.locator('[data-credential=password]')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Copy both' })).toHaveCount(0);
  await expect(page.locator(`[data-member="${invitee}"]`)).toContainText('Invitation sent — not yet accepted');

  // Sample mode: the invented organisation, the real name in the sidebar, changes refused.
  await section(page, 'Settings').click();
  await page.getByRole('switch', { name: 'Show sample data' }).click();
  await expect(page.locator('[data-sample-banner]')).toContainText('invented loads from 5 dispatchers over 62 days');
  await expect(page.locator('[data-org-name]')).toHaveText('Gulf Coast Dispatch');
  const before = (await json(`${BACKEND}/devstack/v1/functions`)).score.length;
  await section(page, 'Overview').click();
  await expect(page.locator('tr[data-dispatcher="dale.dispatch@example.com"]')).toBeVisible();
  await shot(page, 'team-sample-overview-800x600');
  await expectAccessible(page, 'team-sample-overview');
  await sizeMainWindow(app, 420, 520);
  await shot(page, 'team-sample-overview-420x520');
  await sizeMainWindow(app, 800, 600);
  await section(page, 'Team').click();
  await page.locator('[data-member="dale.dispatch@example.com"]').getByRole('button', { name: 'Remove' }).click();
  await expect(page.getByRole('alert')).toHaveText('Switch off sample data in Settings to make changes to your real team.');
  await page.getByRole('textbox', { name: 'Email' }).fill('someone@example.test');
  await page.getByRole('button', { name: 'Create account' }).click();
  await expect(page.getByRole('alert')).toHaveText('Switch off sample data in Settings to make changes to your real team.');
  await shot(page, 'team-sample-refused-800x600');
  expect((await json(`${BACKEND}/devstack/v1/functions`)).score.length).toBe(before);
  await page.getByRole('button', { name: 'Show real data' }).click();
  await expect(page.locator(`[data-member="${invitee}"]`)).toBeVisible();
  await signOutOfConsole(page);

  // The invited account accepts from the banner on the capture screen.
  await signIn(page, invitee, 'haul-it-42');
  const banner = page.locator('[data-invitation-banner]');
  await expect(banner).toContainText("You've been invited to a team");
  await expect(banner).toContainText('Gulf Coast Dispatch');
  await shot(page, 'team-invitation-banner-800x600');
  await expectAccessible(page, 'team-invitation-banner');
  await banner.getByRole('button', { name: 'Accept' }).click();
  await expect(banner).toContainText("You've joined Gulf Coast Dispatch");
  await expect(banner.getByRole('button', { name: 'Accept' })).toHaveCount(0);
});

test("a login one team made cannot see another team's invitation until its holder confirms the address with the mailed code", async () => {
  test.setTimeout(scaled(240_000));
  const stamp = Date.now();
  const ownerA = `owner-a-${stamp}@example.test`;
  const ownerB = `owner-b-${stamp}@example.test`;
  const handedOver = `handed-over-${stamp}@example.test`;
  app = await launchApp();
  // Each new user's first sign-in opens the tutorial: closed here before the account menu
  // opens, since an open menu would take the Escape that closes it.
  app.autoDismissTutorial = false;
  const page = await app.page('index.html');

  // A's owner makes the login and knows its password.
  await signUp(page, ownerA, 'haul-it-42');
  await dismissTutorial(page);
  await createOrganization(page, 'Made Here Freight');
  await addDispatcher(page, handedOver);
  const password = (await page.locator('[data-credentials] [data-credential=password]').textContent())!.trim();
  await signOutOfConsole(page);

  // B invites the same address: the login already exists, so B's console sends an invitation.
  await signUp(page, ownerB, 'haul-it-42');
  await dismissTutorial(page);
  await createOrganization(page, 'Elsewhere Haulage');
  await addDispatcher(page, handedOver);
  await expect(page.locator('[data-credentials]')).toContainText('Invitation sent');
  await signOutOfConsole(page);

  // With the password alone, after leaving A, B's invitation is nowhere to be seen.
  await signIn(page, handedOver, password);
  await dismissTutorial(page);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.locator('[data-section=organization]').click();
  await page.getByRole('button', { name: 'Leave organization' }).click();
  const confirmCard = page.getByText('Confirm your email', { exact: true });
  await expect(confirmCard).toBeVisible();
  await expect(page.getByText('Elsewhere Haulage')).toHaveCount(0);
  await expect(page.locator('[data-invitation-banner]')).toHaveCount(0);
  await shot(page, 'team-login-confirm-address-800x600');
  await expectAccessible(page, 'team-login-confirm-address');

  // The holder asks for the code, types it, and the invitation appears and can be accepted.
  await page.getByRole('button', { name: 'Email me a code' }).click();
  await page.locator('#auth-code').pressSequentially(await latestCode(handedOver), { delay: 30 });
  await expect(page.getByRole('dialog').getByText('Elsewhere Haulage')).toBeVisible({ timeout: scaled(30_000) });
  await expect(page.locator('[data-invitation-banner]')).toContainText('Elsewhere Haulage');
  await expect(confirmCard).toHaveCount(0);
  await sizeMainWindow(app, 420, 520);
  await shot(page, 'team-login-invitation-420x520');
  await sizeMainWindow(app, 800, 600);
  await page.getByRole('dialog').getByRole('button', { name: 'Accept' }).click();
  await expect(page.getByText("You're a member of")).toBeVisible();
});
