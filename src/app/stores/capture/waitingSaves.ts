// Saves the backend has not taken yet: one per load, kept per user in the page's storage
// (a restart keeps them too), counted on screen by the notice that offers to retry them.
import { readJson, removeKey, unsavedLoadsKey, writeJson } from '../../../core/storage';
import type { CallContextLike, LoadOutcome, RouteMiles } from '../../../core/loads';
import type { ConfidenceMap, RozevIZData } from '../../../core/records';
import { useUiStore } from '../uiStore';
import { book, get, set } from './book';
import { UNSAVED_LOADS_TEXT } from './state';

/**
 * One load's save that the backend has not taken yet, as it will be sent again: whole,
 * with its outcome. Kept per user in the page's storage so that a restart keeps it too.
 */
export interface WaitingSave {
  /** The client key of a load made on this page, else its row id. */
  key: string;
  clientKey: string | null;
  loadId: string | null;
  userId: string;
  orgId: string | null;
  fields: RozevIZData;
  confidence: ConfidenceMap;
  transcript: string;
  outcome?: LoadOutcome;
  routeMiles: RouteMiles | null;
  callContext: CallContextLike | null;
}

// Stored data may come from an older page: what a save relies on is checked (the
// backend's rules refuse the rest).
function isWaitingSave(v: unknown): v is WaitingSave {
  const w = v as Partial<WaitingSave> | null;
  return typeof w?.key === 'string' && typeof w.userId === 'string' && !!w.fields && typeof w.transcript === 'string';
}

// The signed-in user's waiting saves, by key; read from storage when that user appears.
export let waiting = new Map<string, WaitingSave>();
export let waitingUser: string | null = null;

/** The waiting save of the load with this row id. */
export const waitingFor = (id: string) => [...waiting.values()].find((w) => w.loadId === id || w.key === id);

/** Makes the waiting saves this user's: the ones kept in storage, none for nobody. */
export function takeUpWaiting(userId: string | null): void {
  waitingUser = userId;
  waiting = new Map();
  if (userId) {
    for (const item of readJson(unsavedLoadsKey(userId), [] as unknown[], Array.isArray)) {
      if (isWaitingSave(item) && item.userId === userId) waiting.set(item.key, item);
    }
  }
}

/** Nothing waiting, for this user (tests put in storage what they need). */
export function resetWaiting(userId: string | null): void {
  waitingUser = userId;
  waiting = new Map();
}

/** The key of the current load's waiting save: its client key, else its row id. */
export function currentKey(): string | null {
  return book.clientKey ?? get().currentLoadId;
}

export function publishWaiting(): void {
  const current = currentKey();
  const away = [...waiting.keys()].filter((key) => key !== current).length;
  const before = get().unsavedLoads;
  if (away !== before) set({ unsavedLoads: away });
  const ui = useUiStore.getState();
  if (away === 0) {
    if (before > 0) ui.dismissNotice('save');
  } else if (away > before || (ui.notice?.id === 'save' && away !== before)) {
    ui.showNotice({ kind: 'warning', id: 'save', message: UNSAVED_LOADS_TEXT(away), action: { label: 'Retry', run: () => void get().retrySaves() } });
  }
}

export function persistWaiting(): void {
  if (!waitingUser) return;
  const key = unsavedLoadsKey(waitingUser);
  if (waiting.size === 0) removeKey(key);
  else writeJson(key, [...waiting.values()]);
}

export function forgetWaiting(key: string | null): void {
  if (!key || !waiting.delete(key)) return;
  persistWaiting();
  publishWaiting();
}
