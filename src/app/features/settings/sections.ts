// The settings page's sections and their navigation groups. Account, Appearance and Labs
// are this page's own; the sections of later features (organisation, RingCentral and its
// guide, Telegram, shortcuts) fill their slots in SETTINGS_SLOTS when they land. A
// section whose slot is empty has no navigation item, and asking for it shows the
// first section instead.
import type { ComponentType } from 'react';
import type { IconName } from '../../../core/icons';
import { lazySurface } from '../../main/lazySurfaces';
import { AccountSection } from './AccountSection';
import { AppearanceSection } from './AppearanceSection';
import { LabsSection } from './LabsSection';
import { takeSettingsSections } from './sectionOffers';

export type SettingsSectionId =
  | 'account'
  | 'organization'
  | 'ringcentral'
  | 'rcGuide'
  | 'telegram'
  | 'shortcuts'
  | 'appearance'
  | 'labs';

export interface SettingsSectionInfo {
  id: SettingsSectionId;
  label: string;
  icon: IconName;
  title: string;
  subtitle: string;
  /** A sub-page's parent: it keeps the parent's navigation item active. */
  parent?: SettingsSectionId;
}

export const SETTINGS_SECTIONS: Readonly<Record<SettingsSectionId, SettingsSectionInfo>> = {
  account: {
    id: 'account',
    label: 'Account',
    icon: 'user',
    title: 'Account',
    subtitle: 'Your login, your password, and the way out.',
  },
  organization: {
    id: 'organization',
    label: 'Organization',
    icon: 'building',
    title: 'Organization',
    subtitle: 'The company you capture loads for.',
  },
  ringcentral: {
    id: 'ringcentral',
    label: 'RingCentral',
    icon: 'phone',
    title: 'RingCentral',
    subtitle: 'Record broker calls as soon as you answer them.',
  },
  rcGuide: {
    id: 'rcGuide',
    label: 'RingCentral',
    icon: 'phone',
    title: 'How to connect RingCentral',
    subtitle: 'What your admin sets up once, and what each dispatcher does.',
    parent: 'ringcentral',
  },
  telegram: {
    id: 'telegram',
    label: 'Telegram',
    icon: 'message-square',
    title: 'Telegram',
    subtitle: 'Get every load you extract in your own Telegram.',
  },
  shortcuts: {
    id: 'shortcuts',
    label: 'Shortcuts & startup',
    icon: 'keyboard',
    title: 'Shortcuts & startup',
    subtitle: 'Global shortcuts, the tray, and starting with your computer.',
  },
  appearance: {
    id: 'appearance',
    label: 'Appearance',
    icon: 'palette',
    title: 'Appearance',
    subtitle: 'How RozevIZ and its widget look.',
  },
  labs: {
    id: 'labs',
    label: 'Labs',
    icon: 'flask',
    title: 'Labs',
    subtitle: 'Features still being tried out. They may change or go away.',
  },
};

export const SETTINGS_GROUPS: ReadonlyArray<{ readonly label: string; readonly items: readonly SettingsSectionId[] }> = [
  { label: 'You', items: ['account', 'organization'] },
  { label: 'Integrations', items: ['ringcentral', 'telegram'] },
  { label: 'App', items: ['shortcuts', 'appearance', 'labs'] },
];

export interface SectionSlot {
  /** The section's content, a component without properties. */
  Content: ComponentType;
  /** Drawn after the navigation label (the RingCentral watch's state dot). */
  NavBadge?: ComponentType;
}

/** The content of every section, or null while the feature behind it has not landed. */
export const SETTINGS_SLOTS: Record<SettingsSectionId, SectionSlot | null> = {
  account: { Content: AccountSection },
  // The team's OrganizationSettings; its code arrives with the preload after the first paint.
  organization: { Content: lazySurface('organizationSettings') },
  // RingCentralSettingsPanel, with the watch's state as its NavBadge.
  ringcentral: null,
  // RingCentralGuide.
  rcGuide: null,
  // TelegramSettingsPanel; this table itself arrives after the first paint, so the entry
  // only names the panel's chunk.
  telegram: { Content: lazySurface('telegramSettings') },
  // ShortcutSettings.
  shortcuts: null,
  appearance: { Content: AppearanceSection },
  labs: { Content: LabsSection },
};

/** Fills a section's slot (tests use it); the returned function puts the previous one back. */
export function fillSettingsSlot(id: SettingsSectionId, slot: SectionSlot | null): () => void {
  const before = SETTINGS_SLOTS[id];
  SETTINGS_SLOTS[id] = slot;
  return () => {
    SETTINGS_SLOTS[id] = before;
  };
}

// The sections the features offered before this table arrived, and those they offer later.
takeSettingsSections((id, slot) => void fillSettingsSlot(id, slot));

export function isSettingsSection(id: string): id is SettingsSectionId {
  return Object.prototype.hasOwnProperty.call(SETTINGS_SECTIONS, id);
}

/** The section to show for a requested id: itself when it is there, else the first section. */
export function resolveSection(requested: string): SettingsSectionInfo {
  if (isSettingsSection(requested) && SETTINGS_SLOTS[requested]) return SETTINGS_SECTIONS[requested];
  return SETTINGS_SECTIONS.account;
}

/** The navigation item a section lights up: a sub-page's parent, else itself. */
export function activeNavItem(section: SettingsSectionInfo): SettingsSectionId {
  return section.parent ?? section.id;
}

/** The groups as the navigation shows them: only sections with content, only groups with items. */
export function visibleGroups(): Array<{ label: string; items: SettingsSectionInfo[] }> {
  return SETTINGS_GROUPS.map((group) => ({
    label: group.label,
    items: group.items.filter((id) => SETTINGS_SLOTS[id]).map((id) => SETTINGS_SECTIONS[id]),
  })).filter((group) => group.items.length > 0);
}
