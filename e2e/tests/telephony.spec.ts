// The telephony road in the real app against the telephony stand-in: a login stored in
// the system keyring only, the call popup, auto-capture of an answered call with the
// caller saved on the load, recovery from a dropped socket, and a revoked login.
import { test, expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, invokeShell, type RunningApp } from '../support/app';
import {
  LISTEN_URL,
  TELEPHONY,
  chooseVirtualMic,
  loadsOf,
  playIntoMic,
  scriptSpeech,
  signUp,
  telephony,
} from '../support/dispatcher';
import { scaled } from '../support/time';

let app: RunningApp;
let main: Page;
let email: string;
let jwt: string;

test.describe.configure({ mode: 'serial' });
test.beforeAll(async () => {
  await telephony('reset');
  email = `telephony-${Date.now()}@example.test`;
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  main = await app.page('index.html');
  await signUp(main, email);
  await chooseVirtualMic(main);
});
test.afterAll(async () => app?.stop());

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return filesUnder(path);
    return e.isFile() ? [path] : [];
  });
}

/** The signed-in user's id, from the backend client's stored session. */
const signedInUserId = (page: Page) =>
  page.evaluate(() => {
    for (const key of Object.keys(localStorage).filter((k) => k.endsWith('auth-token'))) {
      let text = localStorage.getItem(key) ?? '';
      if (text.startsWith('base64-')) text = atob(text.slice(7));
      const session = JSON.parse(text || 'null');
      const id = session?.user?.id ?? session?.currentSession?.user?.id;
      if (typeof id === 'string') return id;
    }
    return null;
  });
const settingsSection = (page: Page) => page.getByRole('navigation', { name: 'Settings sections' });
const badge = (page: Page) => page.getByRole('status').filter({ hasText: /Live|Connecting|Not connected|Needs to be reconnected|Not set up/ });

async function openRingCentralSettings(page: Page) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await settingsSection(page).getByRole('button', { name: /RingCentral/ }).click();
}

async function closeSettings(page: Page) {
  await page.keyboard.press('Escape');
  await expect(settingsSection(page)).toHaveCount(0);
}

/** The popup window's geometry and whether it holds the keyboard focus, from X11. */
function popupWindow() {
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^RozevIZ call$'], { encoding: 'utf8' }).trim().split('\n')[0]!;
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const value = (k: string) => Number(new RegExp(`^${k}=(\\d+)`, 'm').exec(geometry)![1]);
  let active = '';
  try {
    active = execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
  } catch {
    active = '';
  }
  return { x: value('X'), y: value('Y'), w: value('WIDTH'), h: value('HEIGHT'), focused: active === id };
}

test('a login saved in settings lands in the keyring only, and the watch goes live', async () => {
  const issued = await telephony('jwt', { extensionId: '101' });
  jwt = issued.jwt;
  await openRingCentralSettings(main);
  await expect(badge(main)).toHaveText('Not set up');
  await main.getByLabel('Client ID').fill(issued.clientId);
  await main.getByLabel('Client Secret').fill(issued.clientSecret);
  await main.getByLabel('JWT').fill(jwt);
  await main.getByRole('button', { name: 'Advanced' }).click();
  await main.getByLabel('Server URL').fill(TELEPHONY);
  await main.getByRole('button', { name: 'Connect', exact: true }).click();
  await expect(badge(main)).toHaveText('Live', { timeout: scaled(20_000) });
  await expect(main.getByText('Connected to RingCentral (extension 101)')).toBeVisible();
  await expect(main.getByText('This JWT does not expire.')).toBeVisible();

  // In the keyring under the app's service and the user's account, and in no file.
  const userId = await signedInUserId(main);
  const search = (attribute: string) => {
    try {
      return execFileSync('secret-tool', ['search', '--all', '--unlock', attribute, 'rozeviz'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch {
      return '';
    }
  };
  // The keyring layer keeps the value's bytes base64-encoded.
  const secrets = [...(search('service') + search('server')).matchAll(/^secret = (\S+)$/gm)].map((m) =>
    Buffer.from(m[1]!, 'base64').toString('utf8'),
  );
  expect(secrets.map((s) => JSON.parse(s))).toContainEqual({ clientId: issued.clientId, clientSecret: issued.clientSecret, jwt, server: TELEPHONY });
  expect(userId).toBeTruthy();
  const leaks = filesUnder(app.profile.home).filter((f) => statSync(f).size < 64 * 1024 * 1024 && readFileSync(f).includes(jwt));
  expect(leaks).toEqual([]);
  await closeSettings(main);
});

test('an inbound call asks in the popup without taking focus; Record captures it and the call end saves the caller', async () => {
  test.setTimeout(scaled(120_000));
  const popup = await app.page('callprompt.html');
  await main.bringToFront();
  await scriptSpeech({ results: [{ after_bytes: 32000, text: 'Picks up in Dallas, Texas, delivers to Atlanta.', is_final: true }] });

  const call = await telephony('call', {
    sessionId: 'e2e-call-1',
    otherNumber: '+15125550147',
    otherName: 'Lone Star Freight',
    extraParties: [{ extensionId: '999', status: { code: 'Answered' }, direction: 'Inbound', from: {}, to: { deviceId: 'elsewhere' } }],
  });
  expect(call.delivered).toBe(1);
  await expect(popup.getByRole('alertdialog', { name: 'Incoming call' })).toContainText(
    'Did you answer a call with Lone Star Freight on this computer?',
  );
  // The banner asks the same in the main window.
  await expect(main.getByRole('alertdialog', { name: 'Did you just answer this call on this computer?' })).toBeVisible();
  const placed = popupWindow();
  expect(placed.focused).toBe(false);
  expect([placed.w, placed.h]).toEqual([340, 120]);
  const screen = execFileSync('xdotool', ['getdisplaygeometry'], { encoding: 'utf8' }).trim().split(' ').map(Number);
  expect(placed.x + placed.w).toBeLessThanOrEqual(screen[0]! - 12);
  expect(placed.x + placed.w).toBeGreaterThan(screen[0]! - 12 - 40);
  expect(placed.y + placed.h).toBeLessThanOrEqual(screen[1]! - 12);

  await popup.getByRole('button', { name: 'Yes' }).click();
  await expect(popup.getByRole('alertdialog', { name: 'Incoming call' })).toContainText('Call with Lone Star Freight');
  const played = playIntoMic(6);
  await popup.getByRole('button', { name: 'Record' }).click();
  await expect(main.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  await expect(main.getByTestId('live-transcript')).toContainText('Dallas', { timeout: scaled(20_000) });
  await played;

  // Repeated and older notifications of the same call change nothing; its end stops the capture.
  await telephony('call', { sessionId: 'e2e-call-1', steps: [{ code: 'Answered', sequence: 2 }] });
  await telephony('call', { sessionId: 'e2e-call-1', steps: [{ code: 'Disconnected', sequence: 9 }] });
  await expect(main.getByTestId('capture-title')).not.toHaveText('Listening…', { timeout: scaled(20_000) });
  await expect
    .poll(async () => (await loadsOf(email)).map((l: { caller_phone?: string }) => l.caller_phone), { timeout: scaled(20_000) })
    .toContain('+15125550147');
  const [load] = await loadsOf(email);
  expect(load).toMatchObject({ caller_name: 'Lone Star Freight', call_direction: 'inbound', rc_session_id: 'e2e-call-1' });
});

test('a dropped socket reconnects by itself and calls reach the app again', async () => {
  test.setTimeout(scaled(90_000));
  const dropped = await telephony('drop');
  expect(dropped.dropped).toBeGreaterThan(0);
  await expect
    .poll(async () => (await (await fetch(`${TELEPHONY}/devstack/v1/telephony/state`, { method: 'POST' })).json()).sockets, { timeout: scaled(45_000) })
    .toEqual([{ extensionId: '101', subscribed: true }]);
  // The device is known now: in "ask" mode the capture question comes at once.
  await telephony('call', { sessionId: 'e2e-call-2', otherName: 'Peach State Haulers', otherNumber: '+14045550100' });
  await expect(main.getByRole('alertdialog', { name: 'Capture this call with Peach State Haulers?' })).toBeVisible();
  await main.getByRole('button', { name: 'Not this one' }).click();
  await telephony('call', { sessionId: 'e2e-call-2', steps: [{ code: 'Disconnected', sequence: 9 }] });
});

test('a revoked JWT asks for a new login; signing out leaves the stored login unreachable from the page', async () => {
  test.setTimeout(scaled(90_000));
  await telephony('revoke', { jwt });
  await expect(main.getByRole('alert').filter({ hasText: 'RingCentral needs to be reconnected.' })).toBeVisible({ timeout: scaled(45_000) });
  await main.getByRole('button', { name: 'Open Settings' }).click();
  await expect(badge(main)).toHaveText('Needs to be reconnected');
  await expect(main.getByText('Saved login no longer works')).toBeVisible();
  await expect(main.getByRole('button', { name: 'Reconnect', exact: true })).toBeVisible();

  const userId = await signedInUserId(main);
  await settingsSection(main).getByRole('button', { name: /Account/ }).first().click();
  await main.getByRole('button', { name: 'Logout' }).click();
  await expect(main.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  const after = await invokeShell(main, 'rc_credentials_get', { userId });
  expect(after).toEqual({ ok: false, error: 'Not signed in' });
});
