// The shortcut commands, run strictly in the order they were called: each waits for the
// previous one to settle, so a pause asked for before an unpause can never land after it.
import {
  getShortcuts as getShortcutsNow,
  resetShortcuts as resetShortcutsNow,
  setShortcut as setShortcutNow,
  setShortcutsPaused as setShortcutsPausedNow,
} from '../../../core/commands';
import type { ShortcutAction, ShortcutsView } from '../../../core/records';

let tail: Promise<unknown> = Promise.resolve();

function inOrder<T>(call: () => Promise<T>): Promise<T> {
  const result = tail.then(call, call);
  tail = result.catch(() => undefined);
  return result;
}

export const getShortcuts = () => inOrder<ShortcutsView>(getShortcutsNow);
export const setShortcut = (action: ShortcutAction, accelerator: string | null) =>
  inOrder<ShortcutsView>(() => setShortcutNow(action, accelerator));
export const resetShortcuts = () => inOrder<ShortcutsView>(resetShortcutsNow);
/** Only logs a failure. */
export const setShortcutsPaused = (paused: boolean) => inOrder<void>(() => setShortcutsPausedNow(paused));
