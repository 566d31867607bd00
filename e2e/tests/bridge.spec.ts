import { test, expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { invokeShell, launchApp, type RunningApp } from '../support/app';
import { BACKEND } from '../support/ports';
import { scaled } from '../support/time';

let app: RunningApp;
let main: Page;

test.beforeAll(async () => {
  app = await launchApp();
  main = await app.page('index.html');
});
test.afterAll(async () => app?.stop());

const invoke = invokeShell;

test('a page calls a command and gets its answer, or the error sentence', async () => {
  expect(await invoke(main, 'app_channel')).toEqual({ ok: true, value: 'direct' });
  expect(await invoke(main, 'App_channel')).toEqual({ ok: false, error: 'Command App_channel not found' });
  expect(await invoke(main, 'open_legal', { url: 42 })).toEqual({
    ok: false,
    error: 'invalid args `url` for command `open_legal`: invalid type: integer `42`, expected a string',
  });
  expect(await invoke(main, 'open_legal', { url: 'https://evil.example/x' })).toEqual({
    ok: false,
    error: 'refusing to open a non-legal URL: https://evil.example/x',
  });
  // An asynchronous command's argument error arrives as its rejection.
  expect(await invoke(main, 'set_close_to_tray', { enabled: 'yes' })).toEqual({
    ok: false,
    error: 'invalid args `enabled` for command `set_close_to_tray`: invalid type: string "yes", expected a boolean',
  });
  expect(await invoke(main, 'set_close_to_tray', { enabled: true })).toEqual({ ok: true, value: null });
});

test('an event sent by the widget page reaches the main page with the sender label', async () => {
  const widget = await app.page('widget.html');
  await main.evaluate(() => {
    (window as any).__got = [];
    return (window as any).__SHELL__.listen('notice:retry', (r: unknown) => (window as any).__got.push(r));
  });
  await widget.evaluate(() => (window as any).__SHELL__.emit('notice:retry', { n: 1 }));
  await expect.poll(() => main.evaluate(() => (window as any).__got)).toEqual([
    { event: 'notice:retry', payload: { n: 1 }, source: 'widget' },
  ]);
});

test('copy_to_clipboard puts text another program can read', async () => {
  const text = 'Pickup: Dallas, TX → Atlanta, GA · $2,150 · 781 mi';
  expect(await invoke(main, 'copy_to_clipboard', { text })).toEqual({ ok: true, value: null });
  const read = execFileSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8', timeout: scaled(5000) });
  expect(read).toBe(text);

  // Half an emoji sent around the page bridge's repair: the error names the real cause.
  expect(await invoke(main, 'copy_to_clipboard', { text: 'a\ud83db' })).toEqual({
    ok: false,
    error: 'invalid args `text` for command `copy_to_clipboard`: lone leading surrogate in a \\u escape at line 1 column 16',
  });
});

test('the call popup may not open links; the main page may not leave our origin', async () => {
  const popup = await app.page('callprompt.html');
  expect(await invoke(popup, 'plugin:opener|open_url', { url: 'https://example.com/' })).toEqual({
    ok: false,
    error: 'plugin:opener|open_url not allowed on window callprompt',
  });
  // Own commands are open to every page of ours, the popup included.
  expect(await invoke(popup, 'app_channel')).toEqual({ ok: true, value: 'direct' });

  await main.evaluate((backend) => {
    location.href = `${backend}/health`;
  }, BACKEND);
  await new Promise((r) => setTimeout(r, 500));
  expect(await main.evaluate(() => location.origin)).toBe('rozeviz://app');
  expect(await invoke(main, 'app_channel')).toEqual({ ok: true, value: 'direct' });
});

test('a window a page opens never gets the bridge', async () => {
  const popupPromise = main.context().waitForEvent('page', { timeout: 5000 }).catch(() => null);
  const opened = await main.evaluate(() => {
    const w = window.open('about:blank', '_blank');
    return w ? typeof (w as any).__SHELL__ : 'none';
  });
  expect(opened === 'undefined' || opened === 'none').toBe(true);
  const popup = await popupPromise;
  if (popup) expect(await popup.evaluate(() => typeof (window as any).__SHELL__)).toBe('undefined');
});

test('toggle_maximize_main maximises and restores the main window', async () => {
  const size = () => main.evaluate(() => [window.outerWidth, window.outerHeight]);
  const before = await size();
  expect(await invoke(main, 'toggle_maximize_main')).toEqual({ ok: true, value: null });
  await expect.poll(size).not.toEqual(before);
  expect(await invoke(main, 'toggle_maximize_main')).toEqual({ ok: true, value: null });
  await expect.poll(size).toEqual(before);
});

test('a drag area moves the frameless main window', async () => {
  const { execFileSync: run } = await import('node:child_process');
  const geometry = (id: string) => {
    const out = run('xdotool', ['getwindowgeometry', id], { encoding: 'utf8' });
    const m = /Position: (\d+),(\d+)/.exec(out)!;
    return [Number(m[1]), Number(m[2])];
  };
  await main.evaluate(() => {
    const bar = document.createElement('div');
    bar.setAttribute('data-shell-drag-region', '');
    bar.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:40px;z-index:99999';
    bar.id = '__drag_test';
    document.body.appendChild(bar);
  });
  const id = run('xdotool', ['search', '--onlyvisible', '--name', '^RozevIZ$'], { encoding: 'utf8' }).trim().split('\n')[0];
  const [x0, y0] = geometry(id);
  run('xdotool', ['mousemove', '--window', id, '200', '20']);
  run('xdotool', ['mousedown', '1']);
  await new Promise((r) => setTimeout(r, 300));
  for (let i = 1; i <= 10; i++) {
    run('xdotool', ['mousemove_relative', '--', '8', '6']);
    await new Promise((r) => setTimeout(r, 30));
  }
  run('xdotool', ['mouseup', '1']);
  await expect.poll(() => geometry(id)).not.toEqual([x0, y0]);
  await main.evaluate(() => document.getElementById('__drag_test')?.remove());
});
