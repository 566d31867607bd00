// Sections that later features put into the settings page. A feature offers its section
// when it is registered, at the page's start, without the settings table's code: the table
// takes every offer when it arrives with the settings page, and any later one at once. A
// feature whose offer needs code of its own sends it once the page has loaded; the settings
// page, opened, waits for those.
import { afterPageLoad } from '../../../core/pageStart';
import type { SectionSlot, SettingsSectionId } from './sections';

type Take = (id: SettingsSectionId, slot: SectionSlot) => void;

const waiting: Array<[SettingsSectionId, SectionSlot]> = [];
let take: Take | null = null;

/** Puts a section into the settings page, now or when the page's table arrives. */
export function offerSettingsSection(id: SettingsSectionId, slot: SectionSlot): void {
  if (take) take(id, slot);
  else waiting.push([id, slot]);
}

/** The settings table takes the sections offered so far, and every later one as it comes. */
export function takeSettingsSections(taker: Take): void {
  take = taker;
  for (const [id, slot] of waiting.splice(0)) taker(id, slot);
}

const coming: Array<Promise<unknown>> = [];

/** Runs `load` (code that offers sections) once the page has loaded. */
export function offerSettingsSectionsFrom(load: () => Promise<unknown>): void {
  coming.push(
    afterPageLoad()
      .then(load)
      .catch((err: unknown) => console.error('Loading a settings section failed:', err)),
  );
}

/** Settles once every section sent with offerSettingsSectionsFrom has been offered. */
export function settingsSectionsOffered(): Promise<void> {
  return Promise.all(coming).then(() => undefined);
}
