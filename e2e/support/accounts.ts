// Account steps the specs share: signing a new account up through the real dialogs with
// the code the backend stand-in "mailed", and quitting the way a user does.
import { expect, type Page } from '@playwright/test';
import { sendCloseRequest, visibleWindows, type RunningApp } from './app';

export const BACKEND = `http://127.0.0.1:${process.env.DEVSTACK_BACKEND_PORT ?? '54321'}`;

export async function latestSignupCode(email: string): Promise<string> {
  const res = await fetch(`${BACKEND}/devstack/v1/codes?email=${encodeURIComponent(email)}`);
  const { codes } = (await res.json()) as { codes: Array<{ type: string; code: string }> };
  const code = codes.find((c) => c.type === 'signup')?.code;
  if (!code) throw new Error(`no code was sent to ${email}`);
  return code;
}

export async function signUpNewAccount(page: Page, email: string, password = 'haul-it-42'): Promise<void> {
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const dialog = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await dialog.locator('button[type=submit]').click();
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeVisible();
  await page.locator('#auth-code').pressSequentially(await latestSignupCode(email), { delay: 30 });
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeHidden();
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
}

/** Closes the main window (no tray in the test session), so the profile is written out. */
export async function quitLikeAUser(running: RunningApp): Promise<void> {
  const [id] = await visibleWindows('RozevIZ', running.proc.pid);
  await sendCloseRequest(id!);
  expect(await running.exited).toBe(0);
}
