// The mirror of the account's Telegram link: whether a chat is linked and to whom, the wait
// for the chat to press Start after the bot link was opened, and sending a finished load.
// The link itself lives in the backend; this store only follows it.
import { create } from 'zustand';
import { openTelegramLink } from '../../../core/commands';
import { callEdgeFunction, FunctionError } from '../../backend/api';
import { serverErrorText } from '../../backend/errors';
import { useAccountStore } from '../../stores/accountStore';

export const TELEGRAM_FAILED_TEXT = 'Something went wrong. Try again.';

export interface TelegramData {
  connected: boolean;
  username: string | null;
  waiting: boolean;
  busy: boolean;
  error: string | null;
}

export interface TelegramState extends TelegramData {
  refresh(): Promise<void>;
  connect(): Promise<void>;
  disconnect(): Promise<void>;
  sendLoad(loadId: string | null | undefined): void;
  /** The wait ran out (the settings section's 10-minute bound). */
  stopWaiting(): void;
  reset(): void;
}

type Answer = Record<string, unknown> | null;

/** Calls the backend's telegram-link function; throws FunctionError as every function call does. */
export function callTelegramLink(action: string): Promise<Answer> {
  return callEdgeFunction<Answer>('telegram-link', { action });
}

/** Sends one load to the linked chat; never throws (null when the call failed). */
export async function sendLoadToTelegram(loadId: string | null | undefined): Promise<Answer> {
  if (!loadId) return null;
  try {
    return await callEdgeFunction<Answer>('telegram-link', { action: 'send_load', load_id: loadId });
  } catch (err) {
    console.warn('telegram send failed (non-fatal):', err);
    return null;
  }
}

// A failed backend call carries the server's sentence; anything else (the native command's
// own refusal included) is said plainly.
function failureText(err: unknown): string {
  return (err instanceof FunctionError && serverErrorText(err)) || TELEGRAM_FAILED_TEXT;
}

export function initialTelegramData(): TelegramData {
  return { connected: false, username: null, waiting: false, busy: false, error: null };
}

/**
 * Taken before a request: answers, after its await, whether the answer still belongs to the
 * signed-in user. An answer about the previous user (a sign-out or another account came
 * meanwhile) must not bring that user's link back.
 */
function sameUserWatch(): () => boolean {
  const userId = useAccountStore.getState().user?.id ?? null;
  return () => (useAccountStore.getState().user?.id ?? null) === userId;
}

export const useTelegramStore = create<TelegramState>()((set, get) => ({
  ...initialTelegramData(),

  async refresh() {
    const current = sameUserWatch();
    try {
      const answer = await callTelegramLink('status');
      if (!current()) return;
      const connected = answer?.connected === true;
      const username = typeof answer?.username === 'string' && answer.username ? answer.username : null;
      set({ connected, username, waiting: get().waiting && !connected });
    } catch (err) {
      console.warn('telegram status failed:', err);
    }
  },

  async connect() {
    const current = sameUserWatch();
    set({ busy: true, error: null });
    try {
      const answer = await callTelegramLink('connect');
      if (!current()) return;
      const url = typeof answer?.url === 'string' ? answer.url : '';
      await openTelegramLink(url);
      if (current()) set({ waiting: true });
    } catch (err) {
      if (current()) set({ error: failureText(err) });
    } finally {
      if (current()) set({ busy: false });
    }
  },

  async disconnect() {
    const current = sameUserWatch();
    set({ busy: true, error: null });
    try {
      await callTelegramLink('disconnect');
      if (current()) set({ connected: false, username: null, waiting: false });
    } catch (err) {
      if (current()) set({ error: failureText(err) });
    } finally {
      if (current()) set({ busy: false });
    }
  },

  sendLoad(loadId) {
    if (!loadId || !get().connected) return;
    const current = sameUserWatch();
    void sendLoadToTelegram(loadId).then((answer) => {
      if (answer?.disconnected === true && current()) set({ connected: false, username: null });
    });
  },

  stopWaiting() {
    set({ waiting: false });
  },

  reset() {
    set(initialTelegramData());
  },
}));

// The mirror belongs to the signed-in user: another user (or none) starts from nothing.
useAccountStore.subscribe((state, previous) => {
  if (state.user?.id !== previous.user?.id) useTelegramStore.getState().reset();
});
