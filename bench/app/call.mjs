// A dispatcher's road into a capture, shared by the whole-app capture benchmarks: sign up
// on the backend stand-in, choose the virtual microphone, start and stop listening, and
// play audio into it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './harness.mjs';

const BACKEND = `http://127.0.0.1:${process.env.DEVSTACK_BACKEND_PORT ?? '54321'}`;

// The stand-ins' test hooks need the run's secret (scripts/bench passes it on).
export async function json(url, init = {}) {
  const headers = { ...init.headers };
  if (url.includes('/devstack/v1/')) headers['X-Devstack-Secret'] = process.env.DEVSTACK_HOOK_SECRET ?? '';
  const res = await fetch(url, { ...init, headers });
  if (!res.ok) throw new Error(`${url} answered ${res.status}: ${await res.text()}`);
  return res.json();
}

export async function signUp(page, email, password) {
  await page.getByRole('dialog', { name: 'Sign In' }).waitFor();
  await page.getByRole('button', { name: 'Sign Up' }).click();
  const dialog = page.getByRole('dialog', { name: 'Sign Up' });
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await page.locator('#auth-confirm').fill(password);
  await page.getByRole('switch').check();
  await dialog.locator('button[type=submit]').click();
  await page.getByRole('dialog', { name: 'Verify your email' }).waitFor();
  const { codes } = await json(`${BACKEND}/devstack/v1/codes?email=${encodeURIComponent(email)}`);
  await page.locator('#auth-code').pressSequentially(codes.find((c) => c.type === 'signup').code, { delay: 30 });
  await page.getByRole('dialog', { name: 'Verify your email' }).waitFor({ state: 'hidden' });
  await page.getByRole('button', { name: 'Account and settings' }).waitFor();
}

export async function chooseVirtualMic(page) {
  await page.getByRole('button', { name: /Audio source & options/ }).click();
  await page.getByRole('radio', { name: /Just my side/ }).click();
  const chip = page.getByRole('button', { name: /Virtual_Mic/ });
  if (await chip.count()) await chip.first().click();
}

export const title = (page) => page.getByTestId('capture-title');
export async function waitTitle(page, text, timeout = 20_000) {
  await page.waitForFunction(
    (t) => document.querySelector('[data-testid=capture-title]')?.textContent === t,
    text,
    { timeout, polling: 100 },
  );
}

/** A 330 Hz tone; with a tremolo of the given depth (percent) its level rises and falls. */
export function tone(seconds, tremoloDepth = 0) {
  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-capture-'));
  const file = join(dir, 'tone.wav');
  const tremolo = tremoloDepth > 0 ? ['tremolo', '2.5', String(tremoloDepth)] : [];
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', file, 'synth', String(seconds), 'sine', '330', ...tremolo, 'vol', '0.5']);
  return file;
}

export function play(file) {
  const player = spawn('paplay', ['-d', 'micfeed', file], { stdio: 'ignore' });
  return { spawnedAt: Date.now(), done: new Promise((r) => player.once('exit', r)), stop: () => player.kill('SIGTERM') };
}

/** Launches the app, signs a new account up and readies a capture from the virtual microphone. */
export async function startApp(app, port) {
  const running = await launch(app, port);
  await signUp(running.page, `bench-capture-${Date.now()}@example.test`, 'haul-it-42');
  await title(running.page).filter({ hasText: 'Tap to capture a load' }).waitFor({ timeout: 20_000 });
  await chooseVirtualMic(running.page);
  return running;
}
