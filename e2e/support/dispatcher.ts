// What a dispatcher does in the real app, shared by the specs: talk to the stand-ins,
// sign up with the mailed code (signup.mjs, shared with the benchmarks), quit by closing the window, start with the sample history, play a scripted broker call into the virtual microphone,
// and check a surface with axe-core.
import { expect, type Page } from '@playwright/test';
import AxeBuilder from '@axe-core/playwright';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { launchApp, sendCloseRequest, until, visibleWindows, type RunningApp } from './app';
import { BACKEND, SPEECH, TELEPHONY } from './ports';
import { scaled } from './time';
import * as signup from './signup.mjs';

export { BACKEND, LISTEN_URL, SPEECH, TELEPHONY } from './ports';
export { latestCode } from './signup.mjs';

export async function json(url: string, init?: RequestInit) {
  const res = await fetch(url, init);
  expect(res.ok, `${url} answered ${res.status}`).toBe(true);
  return res.json();
}

async function send(base: string, method: string, path: string, body?: unknown) {
  return json(`${base}${path}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
}

/** A call to the speech stand-in; fails the test on anything but a success. */
export const speech = (method: string, path: string, body?: unknown) => send(SPEECH, method, path, body);

/** A call to the backend stand-in (its /devstack/v1 hooks); fails the test on anything but a success. */
export const backend = (method: string, path: string, body?: unknown) => send(BACKEND, method, path, body);

/** A test hook of the telephony stand-in (/devstack/v1/telephony/NAME); fails the test on anything but a success. */
export const telephony = (name: string, body: unknown = {}) => send(TELEPHONY, 'POST', `/devstack/v1/telephony/${name}`, body);

/** Replaces whatever the speech stand-in would answer the next connection with this script. */
export async function scriptSpeech(script: unknown) {
  await speech('DELETE', '/devstack/v1/speech/sessions');
  await speech('DELETE', '/devstack/v1/speech/script');
  await speech('POST', '/devstack/v1/speech/script', script);
}

/** Every load of an account as the stand-in holds it, newest first. */
export const loadsOf = async (email: string) =>
  (await json(`${BACKEND}/devstack/v1/loads?email=${encodeURIComponent(email)}`)).loads;

/** Gives the account the development account's sample history; answers how many loads. */
export async function seedHistory(email: string): Promise<number> {
  const { seeded } = await json(`${BACKEND}/devstack/v1/seed-history`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email }),
  });
  return seeded;
}

/** Fills the sign-up form and stops at the e-mail confirmation. */
export async function startSignUp(page: Page, email: string, password: string) {
  await signup.startSignUp(page, email, password, { timeout: scaled(10_000) });
}

/** Signs up a new account; the first-run tutorial is closed by the app's handler unless a spec keeps it. */
export async function signUp(page: Page, email: string, password = 'haul-it-42') {
  await signup.signUp(page, email, password, { timeout: scaled(10_000) });
}

/** Waits for the first-run tutorial and closes it with Escape (for specs that keep it). */
export async function dismissTutorial(page: Page) {
  await signup.dismissTutorial(page, { timeout: scaled(30_000) });
}

/** Closes the main window (no tray in the test session), so the profile is written out. */
export async function quitLikeAUser(running: RunningApp): Promise<void> {
  const [id] = await visibleWindows('RozevIZ', running.proc.pid);
  await sendCloseRequest(id!);
  expect(await running.exited).toBe(0);
}

/** A box the shell drew for a page (alert, confirm, prompt): its window and the window it belongs to. */
export interface PageBox {
  id: string;
  title: string;
  /** The window it is modal on (X11's WM_TRANSIENT_FOR), as a decimal id like xdotool's. */
  owner: string | null;
}

/**
 * Waits for the box a page's alert/confirm/prompt opened: the app's window that is a dialog
 * (X11's window type) or belongs to another window (WM_TRANSIENT_FOR).
 */
export async function pageBox(app: RunningApp): Promise<PageBox> {
  return until('the confirmation box', 30_000, async () => {
    for (const id of await visibleWindows('.*', app.proc.pid)) {
      let props = '';
      try {
        ({ stdout: props } = await promisify(execFile)('xprop', ['-id', id, 'WM_TRANSIENT_FOR', '_NET_WM_WINDOW_TYPE', 'WM_NAME']));
      } catch {
        continue; // the window went away meanwhile
      }
      const owner = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props);
      if (!owner && !props.includes('_NET_WM_WINDOW_TYPE_DIALOG')) continue;
      const title = /WM_NAME\([^)]*\) = "(.*)"/.exec(props)?.[1] ?? '';
      return { id, title, owner: owner ? String(parseInt(owner[1], 16)) : null };
    }
    return undefined;
  });
}

/**
 * Answers the confirmation box the shell draws for a page, from the keyboard (X11). Install
 * a `dialog` listener on the page first, so that Playwright does not dismiss the box over
 * the DevTools protocol. Returns the box as it was found.
 */
export async function answerConfirm(app: RunningApp, key: 'Return' | 'Escape'): Promise<PageBox> {
  const box = await pageBox(app);
  await promisify(execFile)('xdotool', ['windowfocus', '--sync', box.id, 'key', '--clearmodifiers', key]);
  return box;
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

/** Chooses the virtual microphone alone as what to capture. */
export async function chooseVirtualMic(page: Page) {
  await page.getByRole('button', { name: /Audio source & options/ }).click();
  await page.getByRole('radio', { name: /Just my side/ }).click();
  const chip = page.getByRole('button', { name: /Virtual_Mic/ });
  if (await chip.count()) await chip.first().click();
  await expect(page.getByRole('radio', { name: /Just my side/ })).toHaveAttribute('aria-checked', 'true');
}

/** Plays a tone of this many seconds into the virtual microphone; resolves when it ends. */
export function playIntoMic(seconds: number): Promise<unknown> {
  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-mic-'));
  const tone = join(dir, 'tone.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', tone, 'synth', String(seconds), 'sine', '330', 'vol', '0.5']);
  const player = spawn('paplay', ['-d', 'micfeed', tone], { stdio: 'ignore' });
  return new Promise((r) => player.once('exit', r));
}

/**
 * Runs axe-core on what the page shows and fails on serious or critical findings.
 * Legacy mode keeps the run inside the app's own page: the newer mode opens a page of
 * its own, which a browser reached over the DevTools protocol cannot do here. A surface
 * that is still springing in measures blended colours, so the check is asked again until
 * the surface has settled; a finding that stays fails it.
 */
export async function expectAccessible(page: Page, surface: string) {
  const graveFindings = async () => {
    const results = await new AxeBuilder({ page }).setLegacyMode(true).analyze();
    return results.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.help}\n${v.nodes.map((n) => `    ${n.target.join(' ')}  ${n.failureSummary ?? ''}`).join('\n')}`);
  };
  await expect.poll(graveFindings, { message: `axe-core on ${surface}`, timeout: scaled(5_000), intervals: [300, 600, 1_000] }).toEqual([]);
}

/** Signs in from the sign-in dialog with an address and password. */
export async function signIn(page: Page, email: string, password: string) {
  const dialog = page.getByRole('dialog', { name: 'Sign In' });
  await expect(dialog).toBeVisible();
  await page.locator('#auth-email').fill(email);
  await page.locator('#auth-password').fill(password);
  await dialog.getByRole('button', { name: 'Sign In', exact: true }).and(page.locator('[type=submit]')).click();
  await expect(dialog).toBeHidden();
}

/** Signs out from the settings' Account section (the capture screen's way). */
export async function signOutFromSettings(page: Page) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await page.locator('[data-section=account]').click();
  await page.getByRole('button', { name: 'Logout' }).click();
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
}

/**
 * Captures a scripted broker call from the virtual microphone alone: the speech stand-in
 * answers these utterances while the tone plays; resolves once the load is saved.
 */
export async function captureScriptedCall(page: Page, utterances: string[], seconds = 6) {
  await scriptSpeech({ results: utterances.map((text, i) => ({ after_bytes: 24000 * (i + 1), text, is_final: true })) });
  await chooseVirtualMic(page);
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Start listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  await playIntoMic(seconds);
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Ready to send', { timeout: scaled(20_000) });
  await expect(page.getByTestId('save-status')).toHaveText(/^Saved/, { timeout: scaled(15_000) });
}
