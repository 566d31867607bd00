// A new account through the sign-up dialog, with the code the backend stand-in "mailed".
import { expect, type Page } from '@playwright/test';

export const BACKEND = 'http://127.0.0.1:54321';

export async function signUpNewAccount(page: Page, prefix: string): Promise<string> {
  const email = `${prefix}-${Date.now()}@example.test`;
  const password = 'haul-it-42';
  await page.getByRole('dialog', { name: 'Sign In' }).waitFor();
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const dialog = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await dialog.locator('button[type=submit]').click();
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeVisible();
  const res = await fetch(`${BACKEND}/devstack/v1/codes?email=${encodeURIComponent(email)}`);
  const { codes } = (await res.json()) as { codes: { type: string; code: string }[] };
  await page.locator('#auth-code').pressSequentially(codes.find((c) => c.type === 'signup')!.code, { delay: 30 });
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  return email;
}
