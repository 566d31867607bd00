// The main page's update store: the running version and channel, the offer of the last
// check that got an answer, and a "direct" install's progress and error.
import { create } from 'zustand';
import { getAppVersion, listenEvent } from '../../../core/bridge';
import { appChannel, installUpdate, isWidgetVisible, openStorePage, toggleWidget } from '../../../core/commands';
import type { InstallChannel, UpdateProgress } from '../../../core/records';
import { useUiStore } from '../../stores/uiStore';
import { fetchAppUpdate } from './api';

export const CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;
export const INSTALL_HINT = '. If this keeps happening, download the latest installer from our website.';
export const STORE_NO_PRODUCT = 'Open the Microsoft Store and update RozevIZ from your Library.';
export const STORE_OPEN_FAILED = 'Could not open the Microsoft Store. Update RozevIZ from your Library there.';

export interface OfferedRelease {
  version: string;
  notes?: string | null;
}

export interface UpdateState {
  version: string | null;
  channel: InstallChannel | string;
  update: OfferedRelease | null;
  required: boolean;
  storeProductId: string | null;
  installing: boolean;
  progress: UpdateProgress | null;
  error: string | null;
  /** Checks now (once the version and channel are read) and every 6 hours; gives the stop. */
  start(): () => void;
  check(): Promise<void>;
  install(): Promise<void>;
}

const initial = {
  version: null,
  channel: 'direct',
  update: null,
  required: false,
  storeProductId: null,
  installing: false,
  progress: null,
  error: null,
} satisfies Partial<UpdateState>;

function messageOf(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'object' && err !== null && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message;
  }
  return String(err);
}

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  ...initial,

  start() {
    let stopped = false;
    const timer = setInterval(() => void get().check(), CHECK_INTERVAL_MS);
    void (async () => {
      const version = await getAppVersion().catch(() => null);
      const channel = await appChannel().catch(() => 'direct' as const);
      if (stopped) return;
      set({ version, channel });
      await get().check();
    })();
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  },

  async check() {
    const { version, channel } = get();
    if (version === null || channel === 'unmanaged') return;
    try {
      const answer = await fetchAppUpdate(version, channel);
      const update = answer.update ?? null;
      const required = answer.required === true && update !== null;
      set({ update, required, storeProductId: answer.store_product_id ?? null });
      if (required) {
        const visible = await isWidgetVisible().catch(() => false);
        if (visible) await toggleWidget();
      }
    } catch (err) {
      console.error('Update check failed:', err);
    }
  },

  async install() {
    set({ error: null });
    const { channel, storeProductId } = get();
    if (channel === 'store') {
      if (!storeProductId) {
        set({ error: STORE_NO_PRODUCT });
        return;
      }
      try {
        await openStorePage(storeProductId);
      } catch {
        set({ error: STORE_OPEN_FAILED });
      }
      return;
    }
    set({ installing: true, progress: null });
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listenEvent('update:progress', (payload) => set({ progress: payload }));
      const answer = await installUpdate();
      if (answer === false) {
        set({ update: null, required: false });
        useUiStore.getState().closeModal();
      }
    } catch (err) {
      set({ error: `${messageOf(err)}${INSTALL_HINT}` });
    } finally {
      unlisten?.();
      set({ installing: false });
    }
  },
}));

/** Tests start from the initial values. */
export function resetUpdateStore(): void {
  useUpdateStore.setState(initial);
}
