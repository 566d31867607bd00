// The account roads in the real app against the backend stand-in: sign up with the mailed
// code, sign out and in, a session taken over on another computer, and account deletion.
import { test, expect, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { launchApp, sendCloseRequest, visibleWindows, type RunningApp } from '../support/app';
import { latestCode } from '../support/dispatcher';
import { blursWithin, windowSizedBlurs } from '../support/paint';
import { BACKEND } from '../support/ports';

const SHOTS = resolve(__dirname, '../test-results');

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function scriptSessionStatus(email: string, status: 'replaced' | 'ended' | 'active') {
  const res = await fetch(`${BACKEND}/devstack/v1/session-status`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, status }),
  });
  expect(res.status).toBe(200);
}

/** Quits the way a user does (closing the main window, no tray here), so the profile is written out. */
async function quit(running: RunningApp) {
  const [id] = await visibleWindows('RozevIZ', running.proc.pid);
  await sendCloseRequest(id!);
  expect(await running.exited).toBe(0);
}

function signInDialog(page: Page) {
  return page.getByRole('dialog', { name: 'Sign In' });
}

// The signed-in address is shown in the settings' Account section.
async function openAccountSettings(page: Page) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  const settings = page.getByRole('dialog', { name: 'Account' });
  await expect(settings).toBeVisible();
  // Nothing on the page blurs what lies behind it: such a blur is drawn again at every frame
  // of a capture beneath, and the settings' cards cost most of a core that way.
  expect(await blursWithin(settings)).toEqual([]);
}

async function expectSignedInAs(page: Page, email: string) {
  await openAccountSettings(page);
  await expect(page.getByTestId('account-email')).toHaveText(email);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog', { name: 'Account' })).toHaveCount(0);
}

async function signIn(page: Page, email: string, password: string) {
  const dialog = signInDialog(page);
  await expect(dialog).toBeVisible();
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await dialog.getByRole('button', { name: 'Sign In', exact: true }).and(page.locator('[type=submit]')).click();
  await expect(dialog).toBeHidden();
  await expectSignedInAs(page, email);
}

test('sign up with the mailed code, sign out and in, lose the session to another computer, delete the account', async () => {
  const email = `dispatcher-${Date.now()}@example.test`;
  const password = 'haul-it-42';
  app = await launchApp();
  const page = await app.page('index.html');
  mkdirSync(SHOTS, { recursive: true });

  // Signed out at start: the dialog covers the window.
  await expect(signInDialog(page)).toBeVisible();
  await page.screenshot({ path: resolve(SHOTS, 'sign-in-dialog.png') });
  // With the e-mail field's caret blinking, nothing window-sized is blurred: such a blur is
  // drawn again at every blink and kept the signed-out app at a fifth of a core.
  await expect(page.locator('#auth-email')).toBeFocused();
  expect(await windowSizedBlurs(page)).toEqual([]);

  // Sign up: the button waits for the consent.
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const signUp = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  const submit = signUp.locator('button[type=submit]');
  await expect(submit).toBeDisabled();
  await page.getByRole('switch').check();
  await page.screenshot({ path: resolve(SHOTS, 'sign-up-dialog.png') });
  await submit.click();

  // The code the stand-in "mailed", typed digit by digit; the eighth submits.
  const verify = page.getByRole('dialog', { name: 'Verify your email' });
  await expect(verify).toBeVisible();
  await expect(verify.getByText(email)).toBeVisible();
  await page.locator('#auth-code').pressSequentially(await latestCode(email), { delay: 30 });
  await expect(verify.getByText('Email confirmed')).toBeVisible();
  await page.waitForTimeout(400); // the bar closes and fills
  await page.screenshot({ path: resolve(SHOTS, 'email-confirmed.png') });
  await expect(verify).toBeHidden();
  await expectSignedInAs(page, email);
  expect(await page.evaluate(() => localStorage.getItem('sb-auth-token'))).not.toBeNull();

  // Sign out, then in again.
  await openAccountSettings(page);
  await page.getByRole('button', { name: 'Logout' }).click();
  await expect(signInDialog(page)).toBeVisible();
  await expect(signInDialog(page).getByRole('status')).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem('sb-auth-token'))).toBeNull();
  await signIn(page, email, password);

  // The account signs in on another computer; the widget asks for a check (as it does
  // when its own token request is refused) and this computer signs out with the reason.
  await scriptSessionStatus(email, 'replaced');
  const widget = await app.page('widget.html');
  await widget.evaluate(() => (window as any).__SHELL__.emit('session:check', null));
  const reason = signInDialog(page).getByRole('status');
  await expect(reason).toHaveText(
    "You were signed out because this account was signed in on another computer. If that wasn't you, sign in and change your password.",
  );
  await page.screenshot({ path: resolve(SHOTS, 'signed-out-replaced.png') });

  // Signing in again clears the reason; the password is changed and the new one works.
  await signIn(page, email, password);
  const newPassword = 'haul-it-43';
  await openAccountSettings(page);
  await page.locator('#settings-new-password').fill(newPassword);
  await page.locator('#settings-confirm-password').fill(newPassword);
  await page.getByRole('button', { name: 'Update password' }).click();
  await expect(page.getByRole('dialog', { name: 'Account' }).getByRole('status')).toBeVisible();
  await page.getByRole('button', { name: 'Logout' }).click();
  await expect(signInDialog(page)).toBeVisible();
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await signInDialog(page).locator('button[type=submit]').click();
  await expect(signInDialog(page).getByRole('alert')).toHaveText('Invalid login credentials');
  await signIn(page, email, newPassword);

  // Then the account is deleted.
  await page.waitForTimeout(450); // the dialog's exit has played
  await page.screenshot({ path: resolve(SHOTS, 'signed-in.png') });
  await openAccountSettings(page);
  await page.getByRole('button', { name: 'Delete account' }).click();
  const confirm = page.locator('#delete-account-confirm');
  await confirm.fill('delete');
  await expect(page.getByRole('button', { name: 'Delete permanently' })).toBeDisabled();
  await confirm.fill('DELETE');
  await page.screenshot({ path: resolve(SHOTS, 'delete-account.png') });
  await page.getByRole('button', { name: 'Delete permanently' }).click();
  await expect(signInDialog(page)).toBeVisible();
  await expect(signInDialog(page).getByRole('status')).toHaveCount(0);

  // The login is gone.
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(newPassword);
  await signInDialog(page).locator('button[type=submit]').click();
  await expect(signInDialog(page).getByRole('alert')).toHaveText('Invalid login credentials');
});

test('a session restored at start that was taken over elsewhere is not entered', async () => {
  const email = `restore-${Date.now()}@example.test`;
  const password = 'haul-it-42';
  app = await launchApp();
  let page = await app.page('index.html');
  await page.getByRole('button', { name: 'Sign Up' }).click();
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await page.locator('button[type=submit]').click();
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeVisible();
  await page.locator('#auth-code').pressSequentially(await latestCode(email));
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeHidden();
  await expectSignedInAs(page, email);

  // The same profile starts again: the session is restored without a dialog.
  const profile = app.profile;
  await quit(app);
  app = await launchApp({ profile });
  page = await app.page('index.html');
  await expect(signInDialog(page)).toHaveCount(0);
  await expectSignedInAs(page, email);

  // Taken over meanwhile: the next start shows the dialog with the reason.
  await scriptSessionStatus(email, 'replaced');
  await quit(app);
  app = await launchApp({ profile });
  page = await app.page('index.html');
  await expect(signInDialog(page).getByRole('status')).toContainText('signed in on another computer');
  expect(await page.evaluate(() => localStorage.getItem('sb-auth-token'))).toBeNull();
});
