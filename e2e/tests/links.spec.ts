// Links leave the app through the system's opener. The test session records what it was
// asked to open (scripts/headless-session), so these tests see the exact address, and
// that a refused link opened nothing.
import { test, expect, type Page } from '@playwright/test';
import { invokeShell, launchApp, type RunningApp } from '../support/app';
import { openedFromNow, OPENED_URLS_FILE } from '../support/opened';
import { BACKEND } from '../support/ports';

test.skip(!OPENED_URLS_FILE, 'needs the recorded opener of scripts/headless-session');

const GUIDE = 'https://rozeviz.app/varok/guides/ringcentral'; // config/devstack.json
const TELEGRAM = 'https://t.me/RozevizBot?start=link-42_ab';

let app: RunningApp;
let main: Page;

test.beforeAll(async () => {
  app = await launchApp();
  main = await app.page('index.html');
});
test.afterAll(async () => app?.stop());

const invoke = invokeShell;

/** A link that opens in a new window, on top of everything; removed by `remove`. */
async function addLink(page: Page, href: string) {
  await page.evaluate((h) => {
    const a = document.createElement('a');
    a.href = h;
    a.target = '_blank';
    a.id = '__link_test';
    a.textContent = 'link';
    a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999';
    document.body.appendChild(a);
  }, href);
  return {
    click: () => page.locator('#__link_test').click(),
    remove: () => page.evaluate(() => document.getElementById('__link_test')?.remove()),
  };
}

test('a legal text opens at its exact address from the sign-up form', async () => {
  const opened = openedFromNow();
  await main.getByRole('button', { name: 'Sign Up' }).click();
  await main.getByRole('link', { name: 'Terms of Service' }).click();
  await expect.poll(opened.since).toEqual([`${BACKEND}/storage/v1/object/public/legal/terms-of-service.txt`]);
  await main.getByRole('link', { name: 'Privacy Policy' }).click();
  await expect.poll(opened.since).toEqual([
    `${BACKEND}/storage/v1/object/public/legal/terms-of-service.txt`,
    `${BACKEND}/storage/v1/object/public/legal/privacy-policy.txt`,
  ]);
  await main.keyboard.press('Escape');
});

test('the guide, the messenger link and a page link to a new window open exactly what was asked', async () => {
  const opened = openedFromNow();
  expect(await invoke(main, 'open_rc_guide', { url: GUIDE })).toEqual({ ok: true, value: null });
  expect(await invoke(main, 'open_telegram_link', { url: TELEGRAM })).toEqual({ ok: true, value: null });
  const link = await addLink(main, 'https://example.com/a b?c=1&d=é#top');
  await link.click();
  await expect.poll(opened.since).toEqual([
    GUIDE,
    TELEGRAM,
    'https://example.com/a%20b?c=1&d=%C3%A9#top',
  ]);
  await link.remove();
});

test('refused links open nothing', async () => {
  const opened = openedFromNow();
  const refusals: Array<[Page | 'popup', string, Record<string, unknown>, string]> = [
    [main, 'open_legal', { url: 'https://evil.example/x' }, 'refusing to open a non-legal URL: https://evil.example/x'],
    [
      main,
      'open_legal',
      { url: `${BACKEND}/storage/v1/object/public/legal/../secret` },
      `refusing to open a non-legal URL: ${BACKEND}/storage/v1/object/public/legal/../secret`,
    ],
    [main, 'open_rc_guide', { url: `${GUIDE}?x=1` }, 'refusing to open an unknown guide address'],
    [main, 'open_telegram_link', { url: 'https://t.me.evil.example/RozevizBot?start=a' }, 'refusing to open a non-Telegram link'],
    [main, 'plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'only web, mail and phone links are opened'],
    ['popup', 'plugin:opener|open_url', { url: 'https://example.com/' }, 'plugin:opener|open_url not allowed on window callprompt'],
  ];
  const popup = await app.page('callprompt.html');
  for (const [page, command, args, error] of refusals) {
    expect(await invoke(page === 'popup' ? popup : page, command, args)).toEqual({ ok: false, error });
  }
  // A link to a scheme the shell does not hand out is not taken over either.
  const fileLink = await addLink(main, 'file:///etc/hostname');
  await fileLink.click();
  await fileLink.remove();
  // An allowed link after them is the only thing recorded: the refusals opened nothing
  // (the record is in order, so nothing from before can still arrive after it).
  expect(await invoke(main, 'open_rc_guide', { url: GUIDE })).toEqual({ ok: true, value: null });
  await expect.poll(opened.since).toEqual([GUIDE]);
});
