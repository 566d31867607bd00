// Looking back in the real app: an account with weeks of saved calls opens its load
// history, filters and searches it, opens a load into the capture screen, copies a
// load's driver message, changes an outcome, deletes a load, and reads its own figures
// and verdict in My stats.
import { test, expect } from '@playwright/test';
import { readClipboard } from '../support/clipboard';
import { type RunningApp, visibleWindows } from '../support/app';
import { answerConfirm, appWithHistory, loadsOf } from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});


test('a seeded account finds, opens, copies, re-scores and deletes past loads, and reads its own figures', async () => {
  test.setTimeout(scaled(120_000));
  const started = await appWithHistory('history');
  app = started.app;
  const { page, email, seeded } = started;
  const saved = await loadsOf(email);
  expect(saved).toHaveLength(seeded);
  const active = saved.filter((l: { status: string }) => l.status !== 'completed');

  // History, from the keyboard: the header button, then the search field.
  await page.getByRole('button', { name: 'History' }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Load history' });
  await expect(dialog).toBeVisible();
  const rows = dialog.locator('li[data-load-id]');
  await expect(rows).toHaveCount(active.length);
  await expect(dialog.getByTestId('history-count')).toHaveText(`${active.length} loads shown of ${seeded} loads`);
  await shot(page, 'history-800x600');

  // Filter: booked only, then a search that narrows by lane.
  await dialog.getByRole('group', { name: 'Outcome' }).getByRole('button', { name: /^Booked/ }).click();
  const booked = active.filter((l: { outcome: string }) => l.outcome === 'booked');
  await expect(rows).toHaveCount(booked.length);
  const lane: string = booked[0].pickup_location;
  await dialog.getByRole('searchbox', { name: 'Search loads' }).fill(lane.toLowerCase());
  const matching = booked.filter(
    (l: { title: string; pickup_location: string; delivery_location: string; caller_name: string | null }) =>
      [l.title, l.pickup_location, l.delivery_location, l.caller_name ?? ''].some((t) => t.toLowerCase().includes(lane.toLowerCase())),
  );
  await expect(rows).toHaveCount(matching.length);

  // Copy the first match for the driver, through its action menu.
  const target = matching[0];
  const row = dialog.locator(`li[data-load-id="${target.id}"]`);
  await row.getByRole('button', { name: `Actions for ${target.title}` }).click();
  await page.getByRole('menuitem', { name: /Copy for driver/ }).click();
  await expect
    .poll(readClipboard, { timeout: scaled(10_000) })
    .toContain(target.pickup_location);
  await expect.poll(async () => (await loadsOf(email)).find((l: { id: string }) => l.id === target.id).copied_at).not.toBeNull();

  // Back to every load; answer an unresolved one as not booked with the quick buttons.
  await dialog.getByRole('searchbox', { name: 'Search loads' }).fill('');
  await dialog.getByRole('group', { name: 'Outcome' }).getByRole('button', { name: /^Unresolved/ }).click();
  const open = rows.first();
  const openId = await open.getAttribute('data-load-id');
  await open.getByRole('button', { name: 'Not booked' }).click();
  await expect(dialog.locator(`li[data-load-id="${openId}"]`)).toHaveCount(0);
  await expect.poll(async () => (await loadsOf(email)).find((l: { id: string }) => l.id === openId).outcome).toBe('lost');

  // Delete one, confirming the question.
  await dialog.getByRole('group', { name: 'State' }).getByRole('button', { name: /^All/ }).click();
  await dialog.getByRole('group', { name: 'Outcome' }).getByRole('button', { name: /^Any outcome/ }).click();
  const doomed = rows.last();
  const doomedId = await doomed.getAttribute('data-load-id');
  const doomedTitle = (await doomed.locator('p').first().textContent()) ?? '';
  await doomed.getByRole('button', { name: `Actions for ${doomedTitle}` }).click();
  // The question is the app's own box, drawn by the shell over the main window: answered
  // from the keyboard through X11. Escape keeps the load; Enter deletes it. A listener
  // keeps Playwright from dismissing the box over the DevTools protocol first.
  const leaveDialog = () => {};
  page.on('dialog', leaveDialog);
  const mainWindows = await visibleWindows('RozevIZ', app.proc.pid);
  let clicking = page.getByRole('menuitem', { name: /Delete load/ }).click();
  const kept = await answerConfirm(app, 'Escape');
  await clicking;
  expect(kept.title).toBe('RozevIZ');
  expect(mainWindows).toContain(kept.owner);
  await expect(dialog.locator(`li[data-load-id="${doomedId}"]`)).toHaveCount(1);
  expect((await loadsOf(email)).length).toBe(seeded);
  await doomed.getByRole('button', { name: `Actions for ${doomedTitle}` }).click();
  clicking = page.getByRole('menuitem', { name: /Delete load/ }).click();
  await answerConfirm(app, 'Return');
  await clicking;
  page.off('dialog', leaveDialog);
  await expect(dialog.locator(`li[data-load-id="${doomedId}"]`)).toHaveCount(0);
  await expect.poll(async () => (await loadsOf(email)).length).toBe(seeded - 1);

  // Open a load into the capture screen: the dialog closes and the fields fill.
  const opened = rows.first();
  const openedId = await opened.getAttribute('data-load-id');
  const openedRow = (await loadsOf(email)).find((l: { id: string }) => l.id === openedId);
  await opened.getByRole('button', { name: 'Open' }).click();
  await expect(dialog).toBeHidden();
  await expect(page.locator('#lf-field-pickup_location')).toHaveValue(openedRow.pickup_location);

  // My stats: the figures, the verdict card and the charts.
  await page.getByRole('button', { name: 'My stats' }).click();
  const stats = page.getByRole('dialog', { name: "How you're running calls" });
  await expect(stats.getByText('Your figures')).toBeVisible();
  await expect(stats.locator('[data-verdict]')).toBeVisible();
  await expect(stats.getByRole('img', { name: 'Your calls per day' })).toBeVisible();
  await expect(stats.locator('[data-step]')).toHaveCount(9);
  await shot(page, 'stats-800x600');
  await stats.getByText('Calls per day').scrollIntoViewIfNeeded();
  await shot(page, 'stats-800x600-chart');

  // The smallest window still shows both dialogs whole, and Escape closes them.
  await sizeMainWindow(app, 420, 520);
  await shot(page, 'stats-420x520');
  await page.keyboard.press('Escape');
  await expect(stats).toBeHidden();
  await page.getByRole('button', { name: 'History' }).click();
  await expect(dialog).toBeVisible();
  await shot(page, 'history-420x520');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
});
