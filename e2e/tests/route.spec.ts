// The route card in the real app: switched on in Labs, it looks up the route of the load
// on screen through the backend's route function and draws it over the tile stand-in's
// map, with the miles, the pay per mile and the empty leg from the driver.
import { test, expect, type Locator, type Page } from '@playwright/test';
import { launchApp, type RunningApp } from '../support/app';
import { appWithHistory, loadsOf, seedHistory, signUp } from '../support/dispatcher';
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

/**
 * The layer is on top where it is drawn: the element at its centre, and at the centre of
 * the part of it that lies over the route map, belongs to it and not to the map.
 */
async function expectAboveMap(page: Page, layer: Locator, name: string) {
  await expect(layer, name).toBeVisible();
  // Entrances scale and fade in; the check is made once the layer stands still.
  let last = '';
  await expect
    .poll(
      async () => {
        const [was, now] = [last, JSON.stringify(await layer.boundingBox())];
        last = now;
        return now === was;
      },
      { message: `${name} settles` },
    )
    .toBe(true);
  const misses = await layer.evaluate((el) => {
    // The map's tiles, lines and panes let the pointer through (pointer-events: none) while
    // they still paint over what lies under them, so a plain hit test would look through
    // them at the layer below. For the moment of the check every part of the map takes the
    // pointer: the hit is then whatever is painted on top.
    const hitAll = document.createElement('style');
    hitAll.textContent = '[data-testid="route-map"], [data-testid="route-map"] * { pointer-events: auto !important; }';
    document.head.append(hitAll);
    const box = el.getBoundingClientRect();
    const map = document.querySelector('[data-testid="route-map"]')?.getBoundingClientRect();
    const points: [number, number][] = [[box.left + box.width / 2, box.top + box.height / 2]];
    if (map) {
      const left = Math.max(box.left, map.left);
      const right = Math.min(box.right, map.right);
      const top = Math.max(box.top, map.top);
      const bottom = Math.min(box.bottom, map.bottom);
      if (right - left > 4 && bottom - top > 4) points.push([(left + right) / 2, (top + bottom) / 2]);
    }
    const hits = points.map(([x, y]) => ({ x, y, hit: document.elementFromPoint(x, y) }));
    hitAll.remove();
    return hits
      .filter(({ hit }) => !hit || !el.contains(hit))
      .map(({ x, y, hit }) => `(${Math.round(x)}, ${Math.round(y)}) is ${hit ? `${hit.tagName}.${hit.className}` : 'nothing'}`);
  });
  // Soft: one run names every layer the map covers.
  expect.soft(misses, `${name} is on top of the route map`).toEqual([]);
}

test('the widget shows the main window\'s route card, and the map stays under every layer above it', async () => {
  test.setTimeout(scaled(240_000));
  app = await launchApp();
  app.autoDismissTutorial = false;
  const page = await app.page('index.html');
  // Route map switched on before the account exists, so the first-run tutorial comes up
  // over the card.
  await page.evaluate(() => localStorage.setItem('rozeviz.experiments', JSON.stringify({ routeMap: true })));
  await page.reload();
  const email = `route-layers-${Date.now()}@example.test`;
  await signUp(page, email, 'haul-it-42');
  const card = page.getByTestId('route-card');
  await expect(card.getByTestId('route-map')).toBeVisible();
  const tutorial = page.getByTestId('tutorial');
  await expectAboveMap(page, tutorial, 'the tutorial');
  await shot(page, 'route-under-tutorial-800x600');
  await page.keyboard.press('Escape');
  await expect(tutorial).toHaveCount(0);

  // A load with a driver's place, opened from the history.
  await seedHistory(email);
  const withDriver = (await loadsOf(email)).find(
    (l: { driver_location: string; status: string }) => l.driver_location && l.status !== 'completed',
  );
  await page.getByRole('button', { name: 'History' }).click();
  const history = page.getByRole('dialog', { name: 'Load history' });
  await expectAboveMap(page, history, 'the history');
  const row = history.locator(`li[data-load-id="${withDriver.id}"]`);
  await row.getByRole('button', { name: /^Actions for / }).click();
  const rowMenu = page.getByRole('menu', { name: /^Actions for / });
  await expectAboveMap(page, rowMenu, 'the history row menu');
  await page.keyboard.press('Escape');
  await row.getByRole('button', { name: 'Open' }).click();
  await expect(history).toBeHidden();
  await expect(card.getByTestId('route-status')).toHaveText(/→ .* →/, { timeout: scaled(10_000) });
  await expect(card.getByTestId('route-map').locator('.leaflet-overlay-pane path')).toHaveCount(5);
  const figures = await card.getByTestId('route-figures').innerText();
  const pay = await card.getByTestId('route-pay').innerText();

  // Every layer a dispatcher opens during a call stays above the map.
  const account = page.getByRole('button', { name: 'Account and settings' });
  await account.click();
  await expectAboveMap(page, page.getByRole('menu', { name: 'Account and settings' }), 'the account menu');
  await page.getByRole('menuitem', { name: /Settings/ }).click();
  await expectAboveMap(page, page.getByRole('dialog').filter({ has: page.getByRole('navigation', { name: 'Settings sections' }) }), 'the settings');
  await page.keyboard.press('Escape');
  await account.click();
  await page.getByRole('menuitem', { name: 'Send feedback' }).click();
  await expectAboveMap(page, page.getByRole('dialog', { name: 'Send feedback' }), 'the feedback dialog');
  await shot(page, 'route-under-feedback-800x600');
  await page.keyboard.press('Escape');
  // The smallest window stacks the columns: the card, scrolled into view, under the menu and the dialog.
  await sizeMainWindow(app, 420, 520);
  await card.scrollIntoViewIfNeeded();
  await account.click();
  await expectAboveMap(page, page.getByRole('menu', { name: 'Account and settings' }), 'the account menu at 420×520');
  await page.getByRole('menuitem', { name: 'Send feedback' }).click();
  await expectAboveMap(page, page.getByRole('dialog', { name: 'Send feedback' }), 'the feedback dialog at 420×520');
  await shot(page, 'route-under-feedback-420x520');
  await page.keyboard.press('Escape');
  await sizeMainWindow(app, 800, 600);
  await page.getByRole('button', { name: 'My stats' }).click();
  await expectAboveMap(page, page.getByRole('dialog').last(), 'my stats');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);
  // A notice: the copy of a saved load's driver message from the history row menu.
  await page.getByRole('button', { name: 'History' }).click();
  await history.locator(`li[data-load-id="${withDriver.id}"]`).getByRole('button', { name: /^Actions for / }).click();
  await page.getByRole('menuitem', { name: /Copy for driver/ }).click();
  await page.keyboard.press('Escape');
  await expect(history).toBeHidden();
  const notice = page.locator('[role=status], [role=alert]').filter({ hasText: /copied|clipboard/i }).last();
  if (await notice.isVisible({ timeout: 5_000 }).catch(() => false)) await expectAboveMap(page, notice, 'the notice');

  // The widget's panel shows the same card, from the main window's answer.
  await account.click();
  await page.getByRole('menuitem', { name: /Floating widget/ }).click();
  const widget = await app.page('widget.html');
  await widget.hover('.wf-stage');
  await widget.getByRole('button', { name: 'Show load details' }).click();
  const widgetCard = widget.getByTestId('route-card');
  await expect(widgetCard.getByTestId('route-status')).toHaveText(/→ .* →/, { timeout: scaled(10_000) });
  await expect(widgetCard.getByTestId('route-figures')).toHaveText(figures);
  await expect(widgetCard.getByTestId('route-pay')).toHaveText(pay);
  await expect(widgetCard.getByTestId('route-map').locator('.leaflet-overlay-pane path')).toHaveCount(5);
  expect((await widgetCard.getByTestId('route-map').boundingBox())!.height).toBe(11 * 16);
  expect(await widgetCard.getByRole('button', { name: 'Try again' }).count()).toBe(0);
  await shot(widget, 'widget-route-card');
  // Switched off in the main window: gone from the widget too.
  await account.click();
  await page.getByRole('menuitem', { name: /Settings/ }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: /Labs/ }).click();
  await page.getByRole('switch', { name: 'Route map' }).uncheck();
  await page.keyboard.press('Escape');
  await expect(widgetCard).toHaveCount(0);
});
