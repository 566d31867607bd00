// The main page's shared interface state: which screen fills the window, which dialog
// is open, the settings section, the one notice, the pending question how a call ended,
// and requests to focus a load field. Only the app mode is ever stored, on request.
import { create } from 'zustand';
import type { AdminSection } from '../../core/constants';
import type { NoticeKind, NoticePayload } from '../../core/events';
import { STORAGE_KEYS, readString, writeString } from '../../core/storage';
import { isOrgAdmin, useAccountStore } from './accountStore';

export type AppMode = 'capture' | 'admin';

/** The dialogs of the main page that open through this store. */
export type ModalName = 'settings' | 'update' | 'history' | 'stats' | 'staff' | 'feedback' | (string & {});

export interface NoticeAction {
  label: string;
  run: () => void;
}

export interface Notice {
  kind: NoticeKind;
  /** Names the notice's source ("copy", "capture", "extract", "rc-reconnect"), so it can clear its own. */
  id: string;
  message: string;
  action?: NoticeAction;
}

export type LoadOutcomeAnswer = 'booked' | 'lost' | 'pending' | (string & {});

export interface OutcomePrompt {
  lane: string;
  note?: string;
}

export interface UiState {
  appMode: AppMode;
  adminSection: AdminSection | (string & {});
  openModal: ModalName | null;
  settingsSection: string;
  outcomePrompt: OutcomePrompt | null;
  notice: Notice | null;
  fieldFocus: { key: string; seq: number } | null;

  setAppMode(mode: AppMode, options?: { persist?: boolean }): void;
  setAdminSection(section: string): void;
  openModalByName(name: ModalName): void;
  closeModal(): void;
  openSettings(section?: string): void;
  setSettingsSection(section: string): void;
  showNotice(notice: Notice): void;
  dismissNotice(id?: string): void;
  askLoadOutcome(lane: string, note?: string): Promise<LoadOutcomeAnswer>;
  answerOutcome(answer: LoadOutcomeAnswer): void;
  focusField(key: string): void;
}

export function initialUiData() {
  return {
    appMode: 'capture' as AppMode,
    adminSection: 'overview' as AdminSection,
    openModal: null as ModalName | null,
    settingsSection: 'account',
    outcomePrompt: null as OutcomePrompt | null,
    notice: null as Notice | null,
    fieldFocus: null as { key: string; seq: number } | null,
  };
}

// The open question's resolver lives beside the store: it is no state anyone draws.
let resolveOutcome: ((answer: LoadOutcomeAnswer) => void) | null = null;

export const useUiStore = create<UiState>()((set, get) => ({
  ...initialUiData(),

  setAppMode(mode, { persist = false } = {}) {
    const granted: AppMode =
      mode === 'admin' && isOrgAdmin(useAccountStore.getState().membership) ? 'admin' : 'capture';
    set(granted === 'admin' ? { appMode: granted, openModal: null } : { appMode: granted });
    if (persist) writeString(STORAGE_KEYS.appMode, granted);
  },

  setAdminSection(section) {
    set({ adminSection: section });
  },

  openModalByName(name) {
    set({ openModal: name });
  },

  closeModal() {
    set({ openModal: null });
  },

  openSettings(section) {
    set(section ? { openModal: 'settings', settingsSection: section } : { openModal: 'settings' });
  },

  setSettingsSection(section) {
    set({ settingsSection: section });
  },

  showNotice(notice) {
    set({ notice });
  },

  dismissNotice(id) {
    const current = get().notice;
    if (!current) return;
    if (id === undefined || current.id === id) set({ notice: null });
  },

  askLoadOutcome(lane, note) {
    if (resolveOutcome) get().answerOutcome('pending');
    return new Promise<LoadOutcomeAnswer>((resolve) => {
      resolveOutcome = resolve;
      set({ outcomePrompt: note === undefined ? { lane: lane || 'This load' } : { lane: lane || 'This load', note } });
    });
  },

  answerOutcome(answer) {
    const resolve = resolveOutcome;
    resolveOutcome = null;
    set({ outcomePrompt: null });
    resolve?.(answer);
  },

  focusField(key) {
    set({ fieldFocus: { key, seq: (get().fieldFocus?.seq ?? 0) + 1 } });
  },
}));

/** The mode a session opens in: the console for owners and admins unless they last chose capture. */
export function initialAppMode(): AppMode {
  if (!isOrgAdmin(useAccountStore.getState().membership)) return 'capture';
  return readString(STORAGE_KEYS.appMode) === 'capture' ? 'capture' : 'admin';
}

/** What the widget is told of a notice. */
export function noticePayload(notice: Notice): NoticePayload {
  return { message: notice.message, kind: notice.kind, retryable: notice.action?.label === 'Retry' };
}
