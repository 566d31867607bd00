// The road to a new signed-up account in the real app, walked through its own dialogs: the
// sign-up form, the code the backend stand-in "mailed" (read from its outbox hook), and the
// first-run tutorial a new account gets. Plain JavaScript so that the end-to-end specs
// (TypeScript, through support/dispatcher.ts) and the whole-app benchmarks (plain Node,
// through bench/app/harness.mjs) walk the same steps; signup.d.mts gives its types.
//
// Every wait takes `timeout` (milliseconds) when given, else the page's default.

/** The backend stand-in, where devstack/start put it. */
export const BACKEND = `http://127.0.0.1:${process.env.DEVSTACK_BACKEND_PORT ?? '54321'}`;
/** The stand-ins' test hooks (/devstack/v1) need the run's secret, handed in by the runner. */
export const HOOK_HEADERS = { 'X-Devstack-Secret': process.env.DEVSTACK_HOOK_SECRET ?? '' };

/** The sign-up code the stand-in last sent to this address. */
export async function latestCode(email) {
  const url = `${BACKEND}/devstack/v1/codes?email=${encodeURIComponent(email)}`;
  const res = await fetch(url, { headers: HOOK_HEADERS });
  if (!res.ok) throw new Error(`${url} answered ${res.status}: ${await res.text()}`);
  const { codes } = await res.json();
  const code = codes.find((c) => c.type === 'signup')?.code;
  if (!code) throw new Error(`no sign-up code was sent to ${email}`);
  return code;
}

/** From the sign-in dialog, fills the sign-up form and stops at the e-mail confirmation. */
export async function startSignUp(page, email, password, { timeout } = {}) {
  await page.getByRole('dialog', { name: 'Sign In' }).waitFor({ timeout });
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const dialog = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await dialog.locator('button[type=submit]').click();
  await page.getByRole('dialog', { name: 'Verify your email' }).waitFor({ timeout });
}

/**
 * Signs up a new account and waits until the app shows it signed in. The first-run
 * tutorial that then opens is left to the caller (see dismissTutorial).
 */
export async function signUp(page, email, password, { timeout } = {}) {
  await startSignUp(page, email, password, { timeout });
  // Typed digit by digit as a user does; the last digit submits.
  await page.locator('#auth-code').pressSequentially(await latestCode(email), { delay: 30 });
  await page.getByRole('dialog', { name: 'Verify your email' }).waitFor({ state: 'hidden', timeout });
  await page.getByRole('button', { name: 'Account and settings' }).waitFor({ timeout });
}

/** Waits for the first-run tutorial and closes it as a user would, with Escape. */
export async function dismissTutorial(page, { timeout = 30_000 } = {}) {
  const tutorial = page.getByTestId('tutorial');
  await tutorial.waitFor({ timeout });
  await page.keyboard.press('Escape');
  await tutorial.waitFor({ state: 'detached', timeout });
}
