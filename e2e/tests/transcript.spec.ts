// The live transcript of a long call in the real app: it grows with its text until it is a
// third of the window high, then keeps that height with its size independent of its text,
// so a result makes the engine lay out the box alone, not the whole page around it, and each
// result costs the same in the call's first minutes and in its last.
import { test, expect } from '@playwright/test';
import { launchApp, type RunningApp } from '../support/app';
import { LISTEN_URL, chooseVirtualMic, playIntoMic, scriptSpeech, signUp } from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

const WORDS = 'the load picks up in Dallas Texas Monday morning at eight and delivers to Phoenix Arizona'.split(' ');
const said = (i: number, n: number) => Array.from({ length: n }, (_, k) => WORDS[(i * n + k) % WORDS.length]).join(' ');

test('a long transcript keeps a third of the window with its size its own, follows its newest words and scrolls back by keyboard', async () => {
  test.setTimeout(scaled(120_000));
  app = await launchApp({ env: { ROZEVIZ_LISTEN_URL: LISTEN_URL } });
  const page = await app.page('index.html');
  await signUp(page, `transcript-${Date.now()}@example.test`, 'haul-it-42');
  await sizeMainWindow(app, 800, 600);
  // Minutes of talk at once, then a talker's pace: a final result every two seconds with
  // the words still being heard between them.
  const results: { after_ms: number; text: string; is_final: boolean }[] = [];
  for (let i = 0; i < 60; i += 1) results.push({ after_ms: 1000 + i * 20, text: said(i, 10), is_final: true });
  for (let i = 0; i < 60; i += 1) results.push({ after_ms: 4000 + i * 500, text: said(60 + i, 4), is_final: i % 4 === 3 });
  await scriptSpeech({ results });
  await chooseVirtualMic(page);
  await page.keyboard.press('Escape');
  const tone = playIntoMic(40);

  await page.getByRole('button', { name: 'Start listening' }).click();
  await expect(page.getByTestId('capture-title')).toHaveText('Listening…', { timeout: scaled(20_000) });
  const box = page.getByTestId('live-transcript');
  // Short, it grows with its text.
  await expect(box).toContainText('the load', { timeout: scaled(20_000) });
  await shot(page, 'transcript-800x600-short');
  await expect
    .poll(() => box.evaluate((el) => el.scrollHeight > el.clientHeight), { timeout: scaled(20_000) })
    .toBe(true);
  // Full, it keeps the height it reached, a third of the window, and shows its newest words.
  const third = await page.evaluate(() => innerHeight * 0.3);
  await expect.poll(() => box.evaluate((el) => el.getBoundingClientRect().height)).toBeCloseTo(third, 0);
  // Its size declared independent of its text, so the engine lays out a result inside the
  // box alone (the long-call benchmark shows the page's layout time this saves).
  const held = () => box.evaluate((el) => ({ contain: getComputedStyle(el).contain, height: parseFloat(getComputedStyle(el).height) }));
  expect((await held()).contain).toBe('strict');
  expect((await held()).height).toBeCloseTo(third, 0);
  // More results: the box stays as it is.
  const chars = await box.evaluate((el) => el.textContent!.length);
  await expect.poll(() => box.evaluate((el) => el.textContent!.length), { timeout: scaled(10_000) }).toBeGreaterThan(chars + 20);
  expect((await held()).contain).toBe('strict');
  expect((await held()).height).toBeCloseTo(third, 0);
  await expect.poll(() => box.evaluate((el) => Math.abs(el.scrollTop + el.clientHeight - el.scrollHeight) <= 2)).toBe(true);
  await shot(page, 'transcript-800x600-long');

  // At the smallest window the box is still a third of it.
  await sizeMainWindow(app, 420, 520);
  await expect.poll(() => page.evaluate(() => innerHeight)).toBeLessThan(600);
  await expect.poll(() => box.evaluate((el) => el.getBoundingClientRect().height)).toBeCloseTo(await page.evaluate(() => innerHeight * 0.3), 0);
  expect((await held()).contain).toBe('strict');
  await shot(page, 'transcript-420x520-long');
  await page.getByRole('button', { name: 'Stop listening' }).click();
  await expect(page.getByTestId('capture-title')).not.toHaveText('Listening…', { timeout: scaled(20_000) });
  // The keyboard reaches the box and scrolls it back to the call's first words.
  await box.focus();
  await page.keyboard.press('Home');
  await expect.poll(() => box.evaluate((el) => el.scrollTop)).toBe(0);
  await expect(box).toContainText('the load picks up');
  await tone;
});
