// Sections that later features put into the settings page. A feature offers its section
// when it is registered, at the page's start, without the settings table's code: the table
// takes every offer when it arrives with the settings page, and any later one at once.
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
