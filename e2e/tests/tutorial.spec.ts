// The first-run tutorial in the real app: it covers the window once a new user is in,
// is driven with the keyboard alone, and does not come back after a restart.
import { test, expect, type Page } from '@playwright/test';
import { quitLikeAUser, signUp } from '../support/dispatcher';
import { launchApp, newProfile, type RunningApp } from '../support/app';
import { windowSizedBlurs } from '../support/paint';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function startKeepingTutorial(profile = newProfile()) {
  app = await launchApp({ profile });
  app.autoDismissTutorial = false;
  return { profile, page: await app.page('index.html') };
}

const tutorial = (page: Page) => page.getByTestId('tutorial');

/** The tutorial's endless animations as the engine runs them. */
const pulses = (page: Page) =>
  page.evaluate(() =>
    (document.querySelector('[data-testid="tutorial"]')?.getAnimations({ subtree: true }) ?? [])
      .filter((a) => a.effect?.getTiming().iterations === Infinity)
      .map((a) => ({ state: a.playState, time: Number(a.currentTime) })),
  );

test('shows once for a new user after sign-in, keyboard only, and not again after a restart', async () => {
  test.setTimeout(scaled(120_000));
  const { profile, page } = await startKeepingTutorial();
  await signUp(page, `tutorial-${Date.now()}@example.test`);

  await expect(tutorial(page)).toBeVisible();
  await expect(tutorial(page).getByRole('heading')).toHaveText('RozevIZ fills the load during the call');
  await expect(tutorial(page).getByRole('button', { name: 'Back' })).toBeDisabled();
  await expect(tutorial(page).locator('.lf-tut-dot')).toHaveCount(8);
  await page.screenshot({ path: test.info().outputPath('tutorial-first.png') });
  // It dims the page without blurring it: the orb pulses above a window-sized blur, which
  // would then be drawn again at every frame for as long as the tutorial is up.
  expect(await windowSizedBlurs(page)).toEqual([]);
  // The orb's pulse is held by the page and moved on in steps: left running, the engine
  // would draw a frame at every refresh of the display for as long as the step is shown.
  const ring = await pulses(page);
  expect(ring.map((p) => p.state)).toEqual(['paused']);
  await expect.poll(async () => (await pulses(page))[0]?.time, { timeout: scaled(10_000) }).toBeGreaterThan(ring[0]!.time);

  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await expect(tutorial(page).getByRole('heading')).toHaveText('Fields fill in as the broker talks');
  expect(await pulses(page)).toEqual([]);
  await page.screenshot({ path: test.info().outputPath('tutorial-fields.png') });
  // The page behind does not scroll while it is up.
  expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');
  for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowRight');
  await expect(tutorial(page).getByRole('button', { name: 'Start dispatching' })).toBeFocused();
  await page.screenshot({ path: test.info().outputPath('tutorial-last.png') });
  // The widget's five bars, on one clock.
  const bars = await pulses(page);
  expect(bars.map((p) => p.state)).toEqual(Array(5).fill('paused'));
  expect(new Set(bars.map((p) => p.time)).size).toBe(1);
  await page.keyboard.press('Enter');
  await expect(tutorial(page)).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();

  await quitLikeAUser(app!);
  const again = await startKeepingTutorial(profile);
  await expect(again.page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  await again.page.waitForTimeout(1500); // well past the 450 ms start
  await expect(tutorial(again.page)).toHaveCount(0);
});
