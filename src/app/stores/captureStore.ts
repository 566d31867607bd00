// The main page's one store for a call's work: the native capture, the transcript, live
// and final extraction, the current load's fields, its saves and outcome, and the mirror
// that the floating widget keeps through page events. Only the main page has it.
//
// One store, written in parts by subject under capture/: the state and its texts
// (state.ts), the bookkeeping beside it (book.ts), capture control (control.ts), the
// transcript and its extraction (transcript.ts), the load and its saves (load.ts, with
// the saves still waiting for the backend in waitingSaves.ts), and the wrap-up of a call
// (wrapUp.ts). Callers import from here only.
import { create } from 'zustand';
import { FIELD_KEYS } from '../../core/fields';
import { registerSignOutHook } from '../session/signOutHooks';
import { useAccountStore } from './accountStore';
import { bindStore, resetBook } from './capture/book';
import { controlActions } from './capture/control';
import { followUser, loadActions } from './capture/load';
import { initialCaptureData, type CaptureState } from './capture/state';
import { transcriptActions } from './capture/transcript';
import { resetWaiting } from './capture/waitingSaves';
import { wrapUpActions } from './capture/wrapUp';

export {
  DELETE_LOAD_CONFIRM,
  DEVICES_ERROR_TEXT,
  EXTRACT_FAILED_TEXT,
  NO_SOURCE_TEXT,
  UNSAVED_LOADS_TEXT,
  currentLoadSaved,
  initialCaptureData,
  type CaptureActions,
  type CaptureData,
  type CaptureState,
  type RouteAnswer,
  type SaveStatus,
} from './capture/state';
export { captureDeps, setCaptureDeps } from './capture/deps';
export type { WaitingSave } from './capture/waitingSaves';
export { isRetryableExtractError } from './capture/transcript';
export { requestCallScoring } from './capture/load';
export { copySavedLoadMessage } from './capture/wrapUp';

export const useCaptureStore = create<CaptureState>()((set, get) => {
  bindStore(set, get);
  return {
    ...initialCaptureData(),
    ...controlActions,
    ...transcriptActions,
    ...loadActions,
    ...wrapUpActions,
  };
});

/** Back to a fresh page: state and bookkeeping (tests). */
export function resetCaptureStoreForTests(): void {
  resetBook();
  // The signed-in user stays, with nothing waiting: a test puts in storage what it needs.
  resetWaiting(useAccountStore.getState().user?.id ?? null);
  useCaptureStore.setState(initialCaptureData());
}

// The waiting saves belong to the signed-in user: taken up when that user appears (also
// after a restart), left in storage for them when they go.
useAccountStore.subscribe((state, previous) => {
  if (state.user?.id !== previous.user?.id) followUser();
});
followUser();

registerSignOutHook('releaseCapture', () => useCaptureStore.getState().releaseForSignOut());

export { FIELD_KEYS };
