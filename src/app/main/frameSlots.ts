// The screens, dialogs and watchers of later changes that the main window's frame
// places. Each change fills its slot here when it lands (replace the null with the
// component or function). An empty slot renders nothing, and the buttons and menu
// items that would open it are left out, so nobody is offered a door to nowhere.
import type { ComponentType } from 'react';
import { create } from 'zustand';
import type { InstallChannel } from '../../core/records';

export interface FrameSlots {
  /** The team console, the screen of admin mode. */
  AdminConsole: ComponentType | null;
  /** Pending invitations and the joined notice, under the capture screen's header. */
  TeamInvitationBanner: ComponentType | null;
  /** The capture column of the capture screen (CapturePanel). */
  CaptureColumn: ComponentType | null;
  /**
   * The fields column of the capture screen: SaveStatusLine and FieldsGrid, with
   * FinishedLoadCard above them once a load is done, else below.
   */
  FieldsColumn: ComponentType | null;
  // Dialogs and overlays, each showing itself from the interface store or its own store.
  LoadHistoryDialog: ComponentType | null;
  MyStatsDialog: ComponentType | null;
  StaffConsole: ComponentType | null;
  /** The Organization section in a dialog of its own (modal "org"). */
  OrganizationDialog: ComponentType | null;
  OutcomePromptDialog: ComponentType | null;
  UpdateDialog: ComponentType | null;
  ShortcutConflictNotice: ComponentType | null;
  CheckInDialog: ComponentType | null;
  CallPromptBanner: ComponentType | null;
  FeedbackDialog: ComponentType | null;
  FeedbackPrompt: ComponentType | null;
  /**
   * The floating widget is there to show: the widget page and its native commands
   * (toggle_widget and the rest). Until then the account menu does not offer it.
   */
  floatingWidget: boolean;
  /** Opens the feedback form; the account menu passes "menu". */
  openFeedbackForm: ((source: string) => void) | null;
  /** The RingCentral call watch, a hook run once by the main page's root. */
  useRingCentralWatch: (() => void) | null;
  /** The Telegram link status: refreshed when a user signs in, reset when nobody is. */
  telegramStatus: { refresh(): void; reset(): void } | null;
}

export const FRAME_SLOTS: FrameSlots = {
  AdminConsole: null,
  TeamInvitationBanner: null,
  CaptureColumn: null,
  FieldsColumn: null,
  LoadHistoryDialog: null,
  MyStatsDialog: null,
  StaffConsole: null,
  OrganizationDialog: null,
  OutcomePromptDialog: null,
  UpdateDialog: null,
  ShortcutConflictNotice: null,
  CheckInDialog: null,
  CallPromptBanner: null,
  FeedbackDialog: null,
  FeedbackPrompt: null,
  floatingWidget: true,
  openFeedbackForm: null,
  useRingCentralWatch: null,
  telegramStatus: null,
};

/** Fills a slot (tests use it); the returned function empties it again. */
export function fillFrameSlot<K extends keyof FrameSlots>(name: K, value: FrameSlots[K]): () => void {
  const before = FRAME_SLOTS[name];
  FRAME_SLOTS[name] = value;
  return () => {
    FRAME_SLOTS[name] = before;
  };
}

// ---- the update check --------------------------------------------------------------------

export interface OfferedUpdate {
  version: string;
}

export interface UpdateOfferState {
  /** The install channel, once read. */
  channel: InstallChannel | null;
  /** The update on offer, or null. */
  update: OfferedUpdate | null;
}

/**
 * What the update check has found, as the frame (account menu, settings) reads it; the
 * update store keeps it current. Without the update feature nothing is ever offered.
 */
export const useUpdateOffer = create<UpdateOfferState>()(() => ({ channel: null, update: null }));

let updateCheck: (() => () => void) | null = null;

/** The update feature hands over its start here when it is registered. */
export function provideUpdateCheck(start: () => () => void): void {
  updateCheck = start;
}

/** Starts the update check (at once and every 6 hours); gives the function that stops it. */
export function startUpdateCheck(): () => void {
  return updateCheck ? updateCheck() : () => {};
}
