// The features' registrations run with the main page's entry, but none of their later code
// may be fetched before the page's load: not the settings table their sections go into,
// not the call watch, not the update check or its dialog gate, not the back office's
// stores. Once the page has loaded each arrives and does what it did before.
import { render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterAll, expect, it, vi } from 'vitest';
import { heavyTestFile, scaled } from '../../test/time';
import { FRAME_SLOTS, startUpdateCheck } from './frameSlots';

heavyTestFile();

const seen = vi.hoisted(() => ({
  evaluated: { sections: 0, watch: 0, updates: 0, backOffice: 0 },
  started: { watch: 0, updates: 0 },
  resets: 0,
}));

vi.mock('../features/settings/sections', async (importOriginal) => {
  seen.evaluated.sections += 1;
  return importOriginal();
});
vi.mock('../features/telephony/watch', () => {
  seen.evaluated.watch += 1;
  return { startRingCentralWatch: () => (seen.started.watch += 1, () => {}) };
});
vi.mock('../features/update/updateGate', () => {
  seen.evaluated.updates += 1;
  return { startUpdates: () => (seen.started.updates += 1, () => {}), UpdateDialogGate: () => null };
});
vi.mock('../features/backOffice/later', () => {
  seen.evaluated.backOffice += 1;
  const store = { getState: () => ({ reset: () => (seen.resets += 1), refresh: async () => {}, sendLoad: () => {} }) };
  return { useTelegramStore: store, useFeedbackOfferStore: store };
});

let state: DocumentReadyState = 'loading';
Object.defineProperty(document, 'readyState', { configurable: true, get: () => state });
afterAll(() => {
  delete (document as { readyState?: unknown }).readyState;
});

/** What the main page's root does with these slots at its first render. */
function FirstRender() {
  FRAME_SLOTS.useRingCentralWatch?.();
  useEffect(() => startUpdateCheck(), []);
  useEffect(() => FRAME_SLOTS.telegramStatus?.reset(), []);
  const Gate = FRAME_SLOTS.UpdateDialog;
  return Gate ? <Gate /> : null;
}

it('registers every feature at start and fetches their later code only once the page has loaded', async () => {
  await import('../features/shortcuts/register');
  await import('../features/telephony/register');
  await import('../features/update/register');
  await import('../features/backOffice/register');
  render(<FirstRender />);
  // Another chunk asked for after they would have arrived: theirs would have come with it.
  await import('../features/settings/sectionOffers');
  await import('../../core/records');
  expect(seen.evaluated).toEqual({ sections: 0, watch: 0, updates: 0, backOffice: 0 });

  state = 'complete';
  window.dispatchEvent(new Event('load'));
  await vi.waitFor(
    () => {
      expect(seen.started).toEqual({ watch: 1, updates: 1 });
      expect(seen.resets).toBe(1);
    },
    { timeout: scaled(10_000) },
  );
  expect(seen.evaluated).toMatchObject({ watch: 1, updates: 1, backOffice: 1 });

  // The settings table, arriving with the settings page, holds the sections offered at start
  // and those sent after the load.
  const { settingsSectionsOffered } = await import('../features/settings/sectionOffers');
  await settingsSectionsOffered();
  const { SETTINGS_SLOTS, visibleGroups } = await import('../features/settings/sections');
  expect(SETTINGS_SLOTS.shortcuts).not.toBeNull();
  expect(SETTINGS_SLOTS.ringcentral?.NavBadge).toBeDefined();
  expect(SETTINGS_SLOTS.rcGuide).not.toBeNull();
  expect(visibleGroups().flatMap((g) => g.items.map((i) => i.id))).toEqual(
    expect.arrayContaining(['shortcuts', 'ringcentral']),
  );
});

it('a section offered after the settings table has arrived goes in at once', async () => {
  const { SETTINGS_SLOTS } = await import('../features/settings/sections');
  const { offerSettingsSection } = await import('../features/settings/sectionOffers');
  const Later = () => null;
  offerSettingsSection('labs', { Content: Later });
  expect(SETTINGS_SLOTS.labs?.Content).toBe(Later);
});
