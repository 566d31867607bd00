// Accounts in the backend stand-in: signing up through the app's own dialogs, with the
// e-mail code read from the stand-in's outbox.
import { expect, type Page } from '@playwright/test';
import { launchApp } from './app';

export const BACKEND = `http://127.0.0.1:${process.env.DEVSTACK_BACKEND_PORT ?? '54321'}`;

export async function json(url: string, init?: RequestInit) {
  const res = await fetch(url, init);
  expect(res.ok, `${url} answered ${res.status}`).toBe(true);
  return res.json();
}

export async function latestCode(email: string): Promise<string> {
  const { codes } = await json(`${BACKEND}/devstack/v1/codes?email=${encodeURIComponent(email)}`);
  return codes.find((c: { type: string }) => c.type === 'signup').code;
}

export async function signUp(page: Page, email: string, password: string) {
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const dialog = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await dialog.locator('button[type=submit]').click();
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeVisible();
  await page.locator('#auth-code').pressSequentially(await latestCode(email), { delay: 30 });
  await expect(page.getByRole('dialog', { name: 'Verify your email' })).toBeHidden();
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
}

/** Every load of an account as the stand-in holds it, newest first. */
export const loadsOf = async (email: string) => (await json(`${BACKEND}/devstack/v1/loads?email=${encodeURIComponent(email)}`)).loads;

/** Gives the account the development account's sample history; answers how many loads. */
export async function seedHistory(email: string): Promise<number> {
  const { seeded } = await json(`${BACKEND}/devstack/v1/seed-history`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email }),
  });
  return seeded;
}

/** The app started, signed up as a new account that then gets the sample history. */
export async function appWithHistory(prefix: string) {
  const email = `${prefix}-${Date.now()}@example.test`;
  const app = await launchApp();
  const page = await app.page('index.html');
  await signUp(page, email, 'haul-it-42');
  const seeded = await seedHistory(email);
  return { app, page, email, seeded };
}
