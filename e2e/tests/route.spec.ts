// The route card in the real app: switched on in Labs, it looks up the route of the load
// on screen through the backend's route function and draws it over the tile stand-in's
// map, with the miles, the pay per mile and the empty leg from the driver.
import { test, expect } from '@playwright/test';
import type { RunningApp } from '../support/app';
import { appWithHistory, loadsOf } from '../support/dispatcher';
import { shot, sizeMainWindow } from '../support/screens';
import { scaled } from '../support/time';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

test('the Labs route card draws the route of the load on screen', async () => {
  test.setTimeout(scaled(120_000));
  const started = await appWithHistory('route');
  app = started.app;
  const { page, email } = started;
  const withDriver = (await loadsOf(email)).find(
    (l: { driver_location: string; status: string }) => l.driver_location && l.status !== 'completed',
  );

  // Off by default: no card. Switched on in the Labs section of the settings.
  await expect(page.getByTestId('route-card')).toHaveCount(0);
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: /Settings/ }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: /Labs/ }).click();
  await page.getByRole('switch', { name: 'Route map' }).check();
  await page.keyboard.press('Escape');
  const card = page.getByTestId('route-card');
  await expect(card).toBeVisible();
  await expect(card.getByTestId('route-status')).toHaveText('Appears when pickup and delivery are heard');

  // A load with a driver's place: the loaded leg, the empty leg and the figures.
  await page.getByRole('button', { name: 'History' }).click();
  const history = page.getByRole('dialog', { name: 'Load history' });
  await history.locator(`li[data-load-id="${withDriver.id}"]`).getByRole('button', { name: 'Open' }).click();
  await expect(history).toBeHidden();
  await expect(card.getByTestId('route-status')).toHaveText(/→ .* →/, { timeout: scaled(10_000) });
  await expect(card.getByTestId('route-figures')).toHaveText(/^Deadhead [\d,]+ mi · Loaded [\d,]+ mi · Total [\d,]+ mi/);
  await expect(card.getByTestId('route-pay')).toHaveText(/\/loaded mi · \$[\d.]+\/total mi · \d+ h \d+ min driving|\d+ min driving/);
  const map = card.getByTestId('route-map');
  await expect(map.locator('.leaflet-overlay-pane path')).toHaveCount(5); // two lines, three markers
  await expect(map.locator('img.leaflet-tile-loaded').first()).toBeVisible();
  await expect(map.locator('.leaflet-control-attribution a', { hasText: 'OpenStreetMap' })).toHaveAttribute('target', '_blank');
  await card.scrollIntoViewIfNeeded();
  await shot(page, 'route-card-800x600');

  // The smallest window keeps the card whole.
  await sizeMainWindow(app, 420, 520);
  await card.scrollIntoViewIfNeeded();
  await shot(page, 'route-card-420x520');

  // Switched off again: gone at once.
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: /Settings/ }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: /Labs/ }).click();
  await page.getByRole('switch', { name: 'Route map' }).uncheck();
  await page.keyboard.press('Escape');
  await expect(card).toHaveCount(0);
});
