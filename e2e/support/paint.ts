// What the compositor must redraw: window-sized blurs are drawn again for every frame in
// which anything beneath or above them changes.
import type { Locator, Page } from '@playwright/test';

/** Elements covering at least half the window that blur what lies behind or inside them. */
export function windowSizedBlurs(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('*')]
      .filter((el) => {
        const style = getComputedStyle(el);
        if (style.backdropFilter === 'none' && !/blur/.test(style.filter)) return false;
        const box = el.getBoundingClientRect();
        return box.width * box.height >= (window.innerWidth * window.innerHeight) / 2;
      })
      .map((el) => `${el.tagName.toLowerCase()}.${el.className}`),
  );
}

/** Elements inside `root` that blur what lies behind them; a dialog's content over a capture must have none. */
export function blursWithin(root: Locator): Promise<string[]> {
  return root.evaluate((dialog) =>
    [...dialog.querySelectorAll<HTMLElement>('*')]
      .filter((el) => {
        const style = getComputedStyle(el);
        return style.backdropFilter !== 'none' || /blur/.test(style.filter);
      })
      .map((el) => `${el.tagName.toLowerCase()}.${el.className}`),
  );
}
