// What the app asked the system to open. The headless session's xdg-open records each
// address in the file named by ROZEVIZ_OPENED_URLS instead of starting a browser.
import { readFileSync } from 'node:fs';

export const OPENED_URLS_FILE = process.env.ROZEVIZ_OPENED_URLS;

function lines(): string[] {
  if (!OPENED_URLS_FILE) throw new Error('ROZEVIZ_OPENED_URLS is not set: run inside scripts/headless-session');
  return readFileSync(OPENED_URLS_FILE, 'utf8').split('\n').filter(Boolean);
}

/** Marks where the record stands; `since()` then gives only what was opened after. */
export function openedFromNow(): { since(): string[] } {
  const start = lines().length;
  return { since: () => lines().slice(start) };
}
