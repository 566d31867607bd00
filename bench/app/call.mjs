// A dispatcher's road into a capture, shared by the whole-app capture benchmarks: sign up
// on the backend stand-in, choose the virtual microphone, start and stop listening, and
// play audio into it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, signUp } from './harness.mjs';

export { json, signUp } from './harness.mjs';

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

/**
 * Launches the app, signs a new account up and readies a capture from the virtual
 * microphone; `beforeSignUp` is given the running app while it is still signed out. When a
 * step fails the app is stopped before the error goes on.
 */
export async function startApp(app, port, { beforeSignUp } = {}) {
  const running = await launch(app, port);
  try {
    if (beforeSignUp) await beforeSignUp(running);
    await signUp(running.page, `bench-capture-${Date.now()}@example.test`, 'haul-it-42');
    await title(running.page).filter({ hasText: 'Tap to capture a load' }).waitFor({ timeout: 20_000 });
    await chooseVirtualMic(running.page);
    return running;
  } catch (e) {
    await running.stop();
    throw e;
  }
}
