// Capture control: starting and stopping the native capture (with the lock that keeps a
// second start out while one is under way), choosing the source, and the capture's events
// as the native side sends them, including a capture that outlived the page.
import { captureSourceChoices, parseSourceValue, sourceValue, sourceWarning, tokenSourceFor } from '../../../core/audio/sources';
import { applyAudioLevel, clearLevelMeters } from '../../../core/audio/meters';
import { START_LOCK_MS } from '../../../core/constants';
import { withServerReason } from '../../backend/errors';
import { isSigningOut } from '../../session/session';
import { useUiStore } from '../uiStore';
import {
  book,
  clearLiveTimer,
  emptyLoad,
  get,
  noteOtherCaptureEvent,
  set,
  settleStoppedCaptureError,
  wrapUp,
} from './book';
import { captureDeps } from './deps';
import { backendAnswered, changedSinceSave, clearAutosave, dropCurrentLoad, enqueueSave, switchLoad } from './load';
import { DEVICES_ERROR_TEXT, NO_SOURCE_TEXT, type CaptureActions } from './state';
import { publishWaiting } from './waitingSaves';
import { closeOutBeforeNextCall, saveEndedCapture, stop } from './wrapUp';

export function releaseStartLock(): void {
  if (book.lockTimer) clearTimeout(book.lockTimer);
  book.lockTimer = null;
  set({ captureStarting: false });
}

export function enterListening(): void {
  releaseStartLock();
  switchLoad();
  book.swallowNextStop = false;
  book.ignoreCompletion = false;
  book.extractWhenComplete = false;
  book.lastLiveStart = 0;
  book.lastExtractedTranscript = '';
  book.currentCompleted = false;
  book.errorJustBefore = false;
  clearLiveTimer();
  clearLevelMeters();
  set({ ...emptyLoad(), currentLoadId: null, currentLoadOutcome: 'pending', isCapturing: true, status: 'listening' });
  publishWaiting();
}

export async function start(askOutcome: boolean): Promise<void> {
  if (askOutcome && !(await closeOutBeforeNextCall())) return;
  const s = get();
  if (!s.selectedDeviceId) {
    useUiStore.getState().showNotice({ kind: 'warning', id: 'capture', message: sourceWarning(s.devices) ?? NO_SOURCE_TEXT });
    return;
  }
  // Nothing starts for a user who is on the way out (a call answered during the sign-out).
  if (isSigningOut()) return;
  if (s.status === 'done') get().resetForm();
  set({ captureStarting: true, status: 'connecting' });
  const generation = book.signOutGeneration;
  book.lockTimer = setTimeout(() => {
    book.lockTimer = null;
    book.stopOnStart = false;
    if (!get().captureStarting) return;
    console.warn('capture:state never arrived; releasing the start lock.');
    releaseStartLock();
    if (!get().isCapturing) set({ status: 'idle' });
  }, START_LOCK_MS);
  try {
    if (await captureDeps.commands.isCaptureRunning()) {
      console.warn('Clearing a capture the UI had lost track of.');
      book.swallowNextStop = true;
      await captureDeps.commands.stopCapture();
    }
  } catch {
    // Nothing to clear, or it could not be asked: the start goes on.
  }
  try {
    const { deviceId, mixSystemAudio } = parseSourceValue(get().selectedDeviceId);
    const { token, captureId } = await captureDeps.requestStreamingToken(tokenSourceFor(get().selectedDeviceId));
    if (generation !== book.signOutGeneration) {
      book.stopOnStart = false;
      releaseStartLock();
      return;
    }
    set({ currentCaptureId: captureId ?? null });
    backendAnswered();
    await captureDeps.commands.startCapture({ deviceId, mixSystemAudio, deepgramToken: token, captureId: captureId ?? null });
  } catch (err) {
    releaseStartLock();
    set({ status: 'idle' });
    console.error('Failed to start capture:', err);
    useUiStore.getState().showNotice({ kind: 'error', id: 'capture', message: withServerReason("Couldn't start recording.", err) });
  }
}

export const controlActions: Pick<
  CaptureActions,
  'toggleCapture'
  | 'releaseForSignOut'
  | 'loadDevices'
  | 'selectCaptureMode'
  | 'selectMicrophone'
  | 'onCaptureState'
  | 'onCaptureError'
  | 'onAudioLevel'
  | 'reconcileCaptureState'
> = {
  async toggleCapture({ askOutcome = false } = {}) {
    if (get().captureStarting || book.outcomeQuestionOpen) return;
    if (get().isCapturing) return stop();
    return start(askOutcome);
  },

  async releaseForSignOut() {
    book.signOutGeneration += 1;
    if (get().captureStarting) book.stopOnStart = true;
    await stop();
    if (clearAutosave() || changedSinceSave()) void enqueueSave(null);
    clearLiveTimer();
    await book.saveChain;
    get().resetForm();
    dropCurrentLoad();
    set({ currentCaptureId: null, loadsList: [] });
    book.signOutGeneration += 1;
  },

  async loadDevices({ keepSelection = false } = {}) {
    set({ devicesLoading: true, devicesError: null });
    try {
      const answer = await captureDeps.commands.listDevices();
      const devices = Array.isArray(answer) ? answer : [];
      const s = get();
      const choices = captureSourceChoices(devices, s.selectedMicId);
      if (keepSelection && choices.some((c) => c.value !== null && c.value === s.selectedDeviceId)) {
        set({ devices, devicesLoading: false });
        return;
      }
      const first = choices.find((c) => c.value !== null)?.value ?? '';
      const { deviceId } = parseSourceValue(first);
      set({ devices, devicesLoading: false, selectedDeviceId: first, selectedMicId: deviceId.startsWith('mic:') ? deviceId : null });
    } catch (err) {
      console.error('Failed to load devices:', err);
      set({ devicesLoading: false, devicesError: DEVICES_ERROR_TEXT });
    }
  },

  selectCaptureMode(value) {
    if (!value || get().isCapturing) return;
    const { deviceId } = parseSourceValue(value);
    set(deviceId.startsWith('mic:') ? { selectedDeviceId: value, selectedMicId: deviceId } : { selectedDeviceId: value });
  },

  selectMicrophone(id) {
    if (get().isCapturing) return;
    const { mixSystemAudio } = parseSourceValue(get().selectedDeviceId);
    set({ selectedMicId: id, selectedDeviceId: sourceValue(id, mixSystemAudio) });
  },

  onCaptureState(payload) {
    if (payload && payload.running === true) {
      if (book.stopOnStart) {
        book.stopOnStart = false;
        releaseStartLock();
        captureDeps.commands.stopCapture().catch((err: unknown) => console.error('Error stopping capture:', err));
        return;
      }
      if (typeof payload.deviceId === 'string') {
        const value = sourceValue(payload.deviceId, payload.mixSystemAudio === true);
        set(payload.deviceId.startsWith('mic:') ? { selectedDeviceId: value, selectedMicId: payload.deviceId } : { selectedDeviceId: value });
      }
      // Started elsewhere (the widget): its capture id is not ours to know, and the one
      // kept from this page's last capture must neither tag its extraction nor give it
      // that call's caller.
      if (!get().captureStarting && !get().isCapturing) set({ currentCaptureId: null });
      enterListening();
      // A capture runs again: whatever a notice said about capturing is no longer true.
      useUiStore.getState().dismissNotice('capture');
      return;
    }
    const failed = book.errorJustBefore;
    book.errorJustBefore = false;
    if (book.swallowNextStop) {
      book.swallowNextStop = false;
      book.pendingCompletions += 1;
      return;
    }
    const wasCapturing = get().isCapturing;
    const completed = book.currentCompleted;
    // Count only completions the native side will send: none after a failed capture.
    if (wasCapturing && !completed && !failed) book.pendingCompletions += 1;
    book.currentCompleted = false;
    releaseStartLock();
    clearLevelMeters();
    clearLiveTimer();
    const done = get().extractedData !== null;
    set({ isCapturing: false, extractVisible: true, status: done ? 'done' : 'idle' });
    if (done) wrapUp('copy enabled');
    // No completion follows a failed capture, nor one whose completion already came.
    if (wasCapturing && (failed || completed)) void saveEndedCapture();
  },

  onCaptureError(payload) {
    if (get().isCapturing) {
      noteOtherCaptureEvent();
      book.errorJustBefore = true;
    } else {
      // A stopped capture that failed while draining: its completion will not come.
      settleStoppedCaptureError();
    }
    const text = typeof payload === 'string' ? payload : ((payload as { message?: unknown } | null)?.message ?? '');
    console.error('capture failed:', text);
    useUiStore.getState().showNotice({
      kind: 'error',
      id: 'capture',
      message: withServerReason('Recording stopped. Check your microphone, then start again.', String(text)),
    });
  },

  onAudioLevel(payload) {
    noteOtherCaptureEvent();
    applyAudioLevel(payload);
  },

  async reconcileCaptureState() {
    let running: boolean;
    try {
      running = await captureDeps.commands.isCaptureRunning();
    } catch {
      return;
    }
    if (running && !get().isCapturing) {
      console.warn('Adopting a capture that outlived the previous page load.');
      set({ currentCaptureId: null });
      enterListening();
    }
  },
};
