// The main page's one store for a call's work: the native capture, the transcript, live
// and final extraction, the current load's fields, its saves and outcome, and the mirror
// that the floating widget keeps through page events. Only the main page has it.
import { create } from 'zustand';
import {
  captureSourceChoices,
  parseSourceValue,
  sourceValue,
  sourceWarning,
  tokenSourceFor,
} from '../../core/audio/sources';
import { applyAudioLevel, clearLevelMeters } from '../../core/audio/meters';
import { emitEvent } from '../../core/bridge';
import * as commands from '../../core/commands';
import { errorText } from '../../core/errorText';
import {
  AUTOSAVE_DELAY_MS,
  FIRST_EXTRACT_DELAY_MS,
  LIVE_EXTRACT_DELAY_MS,
  LIVE_EXTRACT_SPACING_MS,
  START_LOCK_MS,
  type CaptureStatus,
} from '../../core/constants';
import type { CaptureStatePayload } from '../../core/events';
import { FIELD_KEYS, normalizeCommittedValue } from '../../core/fields';
import {
  buildDriverMessage,
  driverMessageCopyText,
  laneKey,
  loadRecordFromRow,
  type CallContextLike,
  type LoadOutcome,
  type LoadRow,
} from '../../core/loads';
import type { AudioDevice, ConfidenceMap, RozevIZData, RozevIZDataWithConfidence, TranscriptChunk } from '../../core/records';
import { extractLoadFields, requestStreamingToken, scoreCall } from '../backend/api';
import { backendClient } from '../backend/client';
import { withServerReason } from '../backend/errors';
import * as loads from '../backend/loads';
import { isSigningOut } from '../session/session';
import { registerSignOutHook } from '../session/signOutHooks';
import { useAccountStore } from './accountStore';
import { useUiStore, type LoadOutcomeAnswer } from './uiStore';

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'error';

/** The route card's answer, as far as saving needs it; the card owns the rest. */
export interface RouteAnswer {
  lane?: string;
  route?: { miles?: number | null; deadhead?: { miles?: number | null } | null } | null;
  [key: string]: unknown;
}

export interface CaptureData {
  status: CaptureStatus;
  isCapturing: boolean;
  captureStarting: boolean;
  transcriptWords: string[];
  interimText: string;
  accumulatedTranscript: string;
  extractedData: RozevIZData | null;
  confidence: ConfidenceMap;
  routeAnswer: RouteAnswer | null;
  callContext: CallContextLike | null;
  extractInFlight: boolean;
  refining: boolean;
  autoExtractEnabled: boolean;
  extractVisible: boolean;
  devices: AudioDevice[];
  devicesLoading: boolean;
  devicesError: string | null;
  selectedDeviceId: string;
  selectedMicId: string | null;
  currentCaptureId: string | null;
  currentLoadId: string | null;
  currentLoadOutcome: LoadOutcome;
  loadsList: LoadRow[];
  saveStatus: SaveStatus;
  savedAt: number | null;
}

export interface CaptureActions {
  toggleCapture(options?: { askOutcome?: boolean }): Promise<void>;
  handleExtract(): Promise<void>;
  loadFromText(text: string): Promise<void>;
  setFieldValue(key: string, value: string): void;
  commitFieldValue(key: string): void;
  newLoad(askOutcome: () => Promise<LoadOutcomeAnswer>): Promise<void>;
  resetForm(): void;
  openLoad(id: string): Promise<void>;
  saveCurrentLoad(extra?: { outcome?: LoadOutcome } | null): Promise<void>;
  refreshLoadsList(): Promise<void>;
  toggleLoadStatus(id: string): Promise<void>;
  changeLoadOutcome(id: string, outcome: LoadOutcomeAnswer): Promise<void>;
  removeLoad(id: string): Promise<void>;
  markCopied(): void;
  setAutoExtract(on: boolean): void;
  setRouteAnswer(answer: RouteAnswer | null): void;
  setCallContext(context: CallContextLike | null): void;
  extractWhenComplete(): void;
  releaseForSignOut(): Promise<void>;
  loadDevices(options?: { keepSelection?: boolean }): Promise<void>;
  selectCaptureMode(value: string): void;
  selectMicrophone(id: string): void;
  onCaptureState(payload: CaptureStatePayload): void;
  onCaptureError(payload: unknown): void;
  onTranscriptChunk(chunk: TranscriptChunk): void;
  onTranscriptComplete(text: string): void;
  onAudioLevel(payload: unknown): void;
  reconcileCaptureState(): Promise<void>;
}

export type CaptureState = CaptureData & CaptureActions;

export const NO_SOURCE_TEXT = 'No audio source is available yet. Press Refresh devices and try again.';
export const DEVICES_ERROR_TEXT = "Could not read this PC's audio devices. Press Refresh to try again.";
export const EXTRACT_FAILED_TEXT = "Couldn't read the load. Your transcript is kept.";
export const DELETE_LOAD_CONFIRM = 'Delete this load? This cannot be undone.';

/**
 * What the store reaches outside itself. Tests put fakes in with `setCaptureDeps`; the chat
 * delivery of finished loads plugs in here (the feedback offer listens to the screen's
 * finish button instead).
 */
export const captureDeps = {
  commands: {
    isCaptureRunning: commands.isCaptureRunning,
    stopCapture: commands.stopCapture,
    startCapture: commands.startCapture,
    listDevices: commands.listDevices,
    resetExtraction: commands.resetExtraction,
    broadcastLoadFields: commands.broadcastLoadFields,
  },
  requestStreamingToken,
  extractLoadFields,
  scoreCall: (loadId: string) => scoreCall(loadId),
  client: () => backendClient() as Parameters<typeof loads.saveLoad>[0],
  loads,
  emitEvent: emitEvent as (event: string, payload?: unknown) => Promise<void>,
  confirm: (text: string) => window.confirm(text),
  now: () => Date.now(),
  /** Hands a finished load to the chat delivery; nothing until that feature exists. */
  sendFinishedLoad: async (_loadId: string | null): Promise<void> => {},
};

export function setCaptureDeps(partial: Partial<typeof captureDeps>): void {
  Object.assign(captureDeps, partial);
}

export function initialCaptureData(): CaptureData {
  return {
    status: 'idle',
    isCapturing: false,
    captureStarting: false,
    transcriptWords: [],
    interimText: '',
    accumulatedTranscript: '',
    extractedData: null,
    confidence: {},
    routeAnswer: null,
    callContext: null,
    extractInFlight: false,
    refining: false,
    autoExtractEnabled: true,
    extractVisible: false,
    devices: [],
    devicesLoading: true,
    devicesError: null,
    selectedDeviceId: '',
    selectedMicId: null,
    currentCaptureId: null,
    currentLoadId: null,
    currentLoadOutcome: 'pending',
    loadsList: [],
    saveStatus: 'idle',
    savedAt: null,
  };
}

// ---- bookkeeping beside the state -------------------------------------------------------

interface InFlight {
  transcript: string;
  promise: Promise<boolean>;
}

function freshBook() {
  return {
    liveTimer: null as ReturnType<typeof setTimeout> | null,
    lockTimer: null as ReturnType<typeof setTimeout> | null,
    autosaveTimer: null as ReturnType<typeof setTimeout> | null,
    lastLiveStart: 0,
    lastExtractedTranscript: '',
    extractWhenComplete: false,
    editedWhileRefining: new Set<string>(),
    inFlight: null as InFlight | null,
    ignoreCompletion: true,
    swallowNextStop: false,
    saveChain: Promise.resolve() as Promise<unknown>,
    signOutGeneration: 0,
    // Raised whenever the current load is replaced by another (or by none): answers that
    // were asked for the old load are then neither merged into nor saved onto the new one.
    loadGeneration: 0,
    outcomeQuestionOpen: false,
    wrapUpMark: 0,
    // Completions carry no capture identity. Stopped captures whose transcript:complete has
    // not come yet are counted, so that a late one is not taken for the running capture's.
    pendingCompletions: 0,
    currentCompleted: false,
    // A capture:error arrived while capturing and no other capture event since. Followed
    // at once by capture:state {running: false}, it was the running capture failing,
    // which sends no completion; followed by anything else, it ended a stopped capture.
    errorJustBefore: false,
    // A sign-out came while a start was under way: the capture, when it comes up, is
    // stopped at once instead of listening for nobody.
    stopOnStart: false,
  };
}

let book = freshBook();

const words = (text: string) => text.split(/\s+/).filter(Boolean);
const signedInUser = () => useAccountStore.getState().user;
const hasAnyField = (data: RozevIZData | null) => !!data && Object.values(data).some((v) => String(v ?? '').trim() !== '');

function wrapUp(label: string): void {
  if (book.wrapUpMark === 0) return;
  console.info(`[wrap-up] stop → ${label}: ${Math.round(performance.now() - book.wrapUpMark)}ms`);
}

/** Whether a failed extraction may be asked once more: no answer at all, a server fault, a timeout or throttling. */
export function isRetryableExtractError(err: unknown): boolean {
  const status = (err as { status?: unknown } | null)?.status;
  if (typeof status !== 'number') return true;
  return status >= 500 || status === 408 || status === 429;
}

/** Builds the copy form of a saved load's driver message and copies it; stamps the first copy. */
export async function copySavedLoadMessage(loadId: string, copy: (text: string) => Promise<boolean>): Promise<void> {
  const client = captureDeps.client();
  const row = await captureDeps.loads.fetchLoad(client, loadId);
  if (!row) return;
  if (await copy(driverMessageCopyText(buildDriverMessage(row as unknown as Record<string, unknown>)))) await captureDeps.loads.markLoadCopied(client, loadId);
}

/** Asks the backend to score a finished call; never waited for. */
export function requestCallScoring(loadId: string | null): void {
  if (!loadId) return;
  try {
    captureDeps.scoreCall(loadId).catch((err: unknown) => console.warn('call scoring failed:', errorText(err)));
  } catch (err) {
    console.warn('call scoring could not be requested:', errorText(err));
  }
}

export const useCaptureStore = create<CaptureState>()((set, get) => {
  // ---- small helpers that need the store ----

  function releaseStartLock(): void {
    if (book.lockTimer) clearTimeout(book.lockTimer);
    book.lockTimer = null;
    set({ captureStarting: false });
  }

  function clearAutosave(): boolean {
    if (!book.autosaveTimer) return false;
    clearTimeout(book.autosaveTimer);
    book.autosaveTimer = null;
    return true;
  }

  function clearLiveTimer(): void {
    if (book.liveTimer) clearTimeout(book.liveTimer);
    book.liveTimer = null;
  }

  /**
   * The current load is about to be replaced: save an edit still waiting for its autosave
   * (as the load stands now, under its own id), then make every answer that is still on
   * its way for the old load stale.
   */
  function switchLoad(): void {
    if (clearAutosave() && get().currentLoadId) void enqueueSave(null, snapshotForSave());
    book.loadGeneration += 1;
  }

  interface SaveSnapshot {
    loadId: string | null;
    data: RozevIZData | null;
    confidence: ConfidenceMap;
    transcript: string;
    routeAnswer: RouteAnswer | null;
    callContext: CallContextLike | null;
    captureId: string | null;
    loadGeneration: number;
  }

  function snapshotForSave(): SaveSnapshot {
    const s = get();
    return {
      loadId: s.currentLoadId,
      data: s.extractedData,
      confidence: s.confidence,
      transcript: s.accumulatedTranscript,
      routeAnswer: s.routeAnswer,
      callContext: s.callContext,
      captureId: s.currentCaptureId,
      loadGeneration: book.loadGeneration,
    };
  }

  async function saveOnce(extra: { outcome?: LoadOutcome } | null, given: SaveSnapshot | null): Promise<void> {
    const user = signedInUser();
    // A save reads the load when it starts, so it sees the id that the save before it inserted.
    const snap = given ?? snapshotForSave();
    if (!user || !snap.data) return;
    const current = snap.loadGeneration === book.loadGeneration;
    if (current) set({ saveStatus: 'saving', savedAt: null });
    const fields = snap.data;
    const route = snap.routeAnswer?.route;
    const routeMiles =
      route && snap.routeAnswer?.lane === laneKey(fields.driver_location, fields.pickup_location, fields.delivery_location)
        ? { loadedMiles: route.miles ?? null, deadheadMiles: route.deadhead?.miles ?? null }
        : null;
    const callContext = snap.callContext && snap.callContext.captureId === snap.captureId ? snap.callContext : null;
    const result = await captureDeps.loads.saveLoad(captureDeps.client(), {
      userId: user.id,
      loadId: snap.loadId,
      fields,
      confidence: snap.confidence,
      transcript: snap.transcript,
      orgId: useAccountStore.getState().membership?.org_id ?? null,
      extra,
      routeMiles,
      callContext,
    });
    // The dispatcher moved on to another load meanwhile: this answer is not about the load on screen.
    if (snap.loadGeneration !== book.loadGeneration) return;
    if (result.ok && result.id && !get().currentLoadId) set({ currentLoadId: result.id });
    if (result.ok) {
      set({ saveStatus: 'saved', savedAt: captureDeps.now() });
      if (extra?.outcome) {
        set({ currentLoadOutcome: extra.outcome });
        if (extra.outcome !== 'pending') requestCallScoring(result.id ?? get().currentLoadId);
      }
    } else {
      set({ saveStatus: 'error', savedAt: null });
    }
    void get().refreshLoadsList();
  }

  function enqueueSave(extra: { outcome?: LoadOutcome } | null, snap: SaveSnapshot | null = null): Promise<void> {
    // A save of the load as it stands when it runs covers any edit still waiting for its autosave.
    if (!snap) clearAutosave();
    const run = book.saveChain.then(() => saveOnce(extra, snap));
    book.saveChain = run.catch((err: unknown) => console.error('saveLoad exception:', errorText(err)));
    return run.catch(() => {});
  }

  function armAutosave(): void {
    clearAutosave();
    book.autosaveTimer = setTimeout(() => {
      book.autosaveTimer = null;
      if (get().currentLoadId && signedInUser()) void enqueueSave(null);
    }, AUTOSAVE_DELAY_MS);
  }

  function settleStoppedCaptureError(): void {
    if (book.pendingCompletions > 0) book.pendingCompletions -= 1;
  }

  // An error that the running capture's own end did not follow belonged to a stopped one.
  function noteOtherCaptureEvent(): void {
    if (!book.errorJustBefore) return;
    book.errorJustBefore = false;
    settleStoppedCaptureError();
  }

  function enterListening(): void {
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
    set({
      accumulatedTranscript: '',
      transcriptWords: [],
      interimText: '',
      extractedData: null,
      confidence: {},
      currentLoadId: null,
      currentLoadOutcome: 'pending',
      isCapturing: true,
      status: 'listening',
      extractVisible: false,
      saveStatus: 'idle',
      savedAt: null,
    });
  }

  // ---- extraction ----

  function scheduleLiveExtraction(): void {
    const s = get();
    if (book.liveTimer || !s.autoExtractEnabled || s.accumulatedTranscript.trim() === '') return;
    const delay =
      book.lastLiveStart === 0
        ? FIRST_EXTRACT_DELAY_MS
        : Math.max(0, book.lastLiveStart + LIVE_EXTRACT_SPACING_MS - captureDeps.now()) + LIVE_EXTRACT_DELAY_MS;
    book.liveTimer = setTimeout(() => {
      book.liveTimer = null;
      const now = get();
      if (!now.autoExtractEnabled || !now.isCapturing || now.accumulatedTranscript.trim() === '') return;
      const running = book.inFlight;
      if (running) {
        void running.promise
          .catch(() => false)
          .then(() => {
            const later = get();
            if (later.isCapturing && later.accumulatedTranscript !== running.transcript) scheduleLiveExtraction();
          });
        return;
      }
      book.lastLiveStart = captureDeps.now();
      void requestExtraction(false);
    }, delay);
  }

  async function requestExtraction(final = true): Promise<void> {
    const transcript = get().accumulatedTranscript;
    if (transcript.trim() === '') return;
    const running = book.inFlight;
    if (running) {
      if (!final) return;
      const applied = await running.promise.catch(() => false);
      if (applied && running.transcript === transcript) {
        await captureDeps.sendFinishedLoad(get().currentLoadId);
        return;
      }
      return requestExtraction(true);
    }
    const promise = runExtraction(final, transcript);
    const record = { transcript, promise };
    book.inFlight = record;
    try {
      await promise;
    } finally {
      if (book.inFlight === record) book.inFlight = null;
    }
  }

  async function runExtraction(final: boolean, transcript: string): Promise<boolean> {
    const start = get();
    const refining = final && !start.isCapturing && hasAnyField(start.extractedData);
    if (refining) book.editedWhileRefining.clear();
    set(final && !refining ? { extractInFlight: true, refining, status: 'processing' } : { extractInFlight: true, refining });
    const userId = signedInUser()?.id ?? null;
    const generation = book.signOutGeneration;
    const loadGeneration = book.loadGeneration;
    const stale = () =>
      generation !== book.signOutGeneration ||
      loadGeneration !== book.loadGeneration ||
      (signedInUser()?.id ?? null) !== userId ||
      (refining && get().accumulatedTranscript !== transcript);
    const captureId = start.currentCaptureId;
    try {
      let answer: RozevIZDataWithConfidence;
      try {
        answer = await captureDeps.extractLoadFields(transcript, captureId);
      } catch (err) {
        if (!final || !isRetryableExtractError(err)) throw err;
        console.warn('Extraction failed, retrying once:', errorText(err));
        await new Promise((resolve) => setTimeout(resolve, LIVE_EXTRACT_DELAY_MS));
        if (stale()) return false;
        answer = await captureDeps.extractLoadFields(transcript, captureId);
      }
      if (stale()) return false;
      let used: RozevIZDataWithConfidence = answer;
      try {
        used = await captureDeps.commands.broadcastLoadFields(answer);
      } catch (err) {
        console.warn('broadcast_load_fields failed:', errorText(err));
      }
      if (stale()) return false;
      const data = { ...(used.data as RozevIZData) };
      if (refining) {
        const current = get().extractedData;
        for (const key of book.editedWhileRefining) {
          (data as Record<string, string>)[key] = (current as Record<string, string> | null)?.[key] ?? '';
        }
      }
      set({ extractedData: data, confidence: { ...(used.confidence ?? {}) } });
      book.lastExtractedTranscript = transcript;
      wrapUp('final fields rendered');
      await enqueueSave(null);
      if (final) await captureDeps.sendFinishedLoad(get().currentLoadId);
      useUiStore.getState().dismissNotice('extract');
      set({ status: get().isCapturing ? 'listening' : 'done' });
      return true;
    } catch (err) {
      console.warn('Auto-extract failed:', errorText(err));
      if (stale()) return false;
      if (final) {
        useUiStore.getState().showNotice({
          kind: 'error',
          id: 'extract',
          message: EXTRACT_FAILED_TEXT,
          action: { label: 'Retry', run: () => void requestExtraction(true) },
        });
      }
      if (get().isCapturing) set({ status: 'listening' });
      else if (final && !refining) set({ status: get().extractedData ? 'done' : 'idle' });
      return false;
    } finally {
      set({ extractInFlight: false, refining: false });
      book.editedWhileRefining.clear();
    }
  }

  // ---- stopping ----

  async function stop(): Promise<void> {
    if (!get().isCapturing) return;
    book.wrapUpMark = performance.now();
    try {
      await captureDeps.commands.stopCapture();
    } catch (err) {
      console.error('Error stopping capture:', err);
    }
  }

  async function start(askOutcome: boolean): Promise<void> {
    if (askOutcome) {
      const s = get();
      if (s.status === 'done' && s.extractedData && s.currentLoadId && s.currentLoadOutcome === 'pending' && signedInUser()) {
        const lane = [s.extractedData.pickup_location, s.extractedData.delivery_location]
          .map((p) => p.trim())
          .filter(Boolean)
          .join(' → ');
        const loadId = s.currentLoadId;
        book.outcomeQuestionOpen = true;
        let answer: LoadOutcomeAnswer;
        try {
          answer = await useUiStore.getState().askLoadOutcome(lane, 'Close it out before the next call.');
        } finally {
          book.outcomeQuestionOpen = false;
        }
        if (answer !== 'pending') await get().changeLoadOutcome(loadId, answer);
        if (get().isCapturing || get().captureStarting) return;
      }
    }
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
      await captureDeps.commands.startCapture({ deviceId, mixSystemAudio, deepgramToken: token, captureId: captureId ?? null });
    } catch (err) {
      releaseStartLock();
      set({ status: 'idle' });
      console.error('Failed to start capture:', err);
      useUiStore.getState().showNotice({ kind: 'error', id: 'capture', message: withServerReason("Couldn't start recording.", err) });
    }
  }

  return {
    ...initialCaptureData(),

    async toggleCapture({ askOutcome = false } = {}) {
      if (get().captureStarting || book.outcomeQuestionOpen) return;
      if (get().isCapturing) return stop();
      return start(askOutcome);
    },

    handleExtract() {
      return requestExtraction(true);
    },

    async loadFromText(text) {
      const s = get();
      if (s.isCapturing || s.captureStarting) {
        void captureDeps.emitEvent('selection:failed', 'Stop recording first, then read the selected text.');
        return;
      }
      if (!signedInUser()) {
        void captureDeps.emitEvent('selection:failed', 'Sign in to RozevIZ to read loads.');
        return;
      }
      if (book.inFlight) return;
      if (s.extractedData) await get().saveCurrentLoad();
      set({ currentLoadId: null, currentLoadOutcome: 'pending' });
      get().resetForm();
      set({ accumulatedTranscript: text, transcriptWords: words(text) });
      await requestExtraction(true);
      const after = get();
      if (after.accumulatedTranscript === text && after.extractedData && !hasAnyField(after.extractedData)) {
        void captureDeps.emitEvent('selection:failed', 'No load found in that text.');
        const id = after.currentLoadId;
        if (id && (await captureDeps.loads.deleteLoad(captureDeps.client(), id))) {
          get().resetForm();
          set({ currentLoadId: null });
          void get().refreshLoadsList();
        }
      }
    },

    setFieldValue(key, value) {
      const data = get().extractedData;
      if (!data) return;
      if (get().refining) book.editedWhileRefining.add(key);
      set({ extractedData: { ...data, [key]: value } });
      armAutosave();
    },

    commitFieldValue(key) {
      const data = get().extractedData;
      if (!data) return;
      const value = (data as Record<string, string>)[key] ?? '';
      const normalized = normalizeCommittedValue(key, value, data);
      if (normalized !== value) get().setFieldValue(key, normalized);
    },

    async newLoad(askOutcome) {
      await stop();
      const s = get();
      if (s.extractedData && signedInUser()) {
        if (s.currentLoadOutcome === 'pending') {
          const answer = await askOutcome();
          await get().saveCurrentLoad({ outcome: answer as LoadOutcome });
        } else {
          await get().saveCurrentLoad();
        }
        await captureDeps.sendFinishedLoad(get().currentLoadId);
      }
      set({ currentLoadId: null, currentLoadOutcome: 'pending' });
      get().resetForm();
      await get().refreshLoadsList();
    },

    resetForm() {
      switchLoad();
      book.ignoreCompletion = true;
      clearLiveTimer();
      clearLevelMeters();
      set({
        accumulatedTranscript: '',
        transcriptWords: [],
        interimText: '',
        extractedData: null,
        confidence: {},
        callContext: null,
        isCapturing: false,
        saveStatus: 'idle',
        savedAt: null,
        status: 'idle',
        extractVisible: false,
      });
      captureDeps.commands.resetExtraction().catch((err: unknown) => console.warn('reset_extraction failed:', err));
      void captureDeps.emitEvent('load:reset');
    },

    async openLoad(id) {
      const row = await captureDeps.loads.fetchLoad(captureDeps.client(), id);
      if (!row) return;
      switchLoad();
      // A completion of a capture that just stopped must not land in the opened load.
      book.ignoreCompletion = true;
      const { data, confidence } = loadRecordFromRow(row as unknown as Record<string, unknown>);
      const transcript = typeof row.transcript === 'string' ? row.transcript : '';
      set({
        extractedData: data,
        confidence,
        currentLoadId: row.id,
        currentLoadOutcome: row.outcome === 'booked' || row.outcome === 'lost' ? row.outcome : 'pending',
        accumulatedTranscript: transcript,
        transcriptWords: words(transcript),
        interimText: '',
        status: 'done',
        saveStatus: 'idle',
        savedAt: null,
      });
      book.lastExtractedTranscript = transcript;
      captureDeps.commands.resetExtraction().catch((err: unknown) => console.warn('reset_extraction failed:', err));
    },

    saveCurrentLoad(extra = null) {
      return enqueueSave(extra ?? null);
    },

    async refreshLoadsList() {
      const user = signedInUser();
      if (!user) {
        set({ loadsList: [] });
        return;
      }
      const rows = await captureDeps.loads.fetchLoads(captureDeps.client(), user.id);
      if (signedInUser()?.id === user.id) set({ loadsList: rows });
    },

    async toggleLoadStatus(id) {
      const row = get().loadsList.find((r) => r.id === id);
      const next = row?.status === 'completed' ? 'active' : 'completed';
      await captureDeps.loads.setLoadStatus(captureDeps.client(), id, next);
      await get().refreshLoadsList();
    },

    async changeLoadOutcome(id, outcome) {
      const ok = await captureDeps.loads.setLoadOutcome(captureDeps.client(), id, outcome);
      if (ok) {
        if (get().currentLoadId === id) set({ currentLoadOutcome: outcome as LoadOutcome });
        if (outcome !== 'pending') requestCallScoring(id);
      }
      await get().refreshLoadsList();
    },

    async removeLoad(id) {
      if (!captureDeps.confirm(DELETE_LOAD_CONFIRM)) return;
      if (!(await captureDeps.loads.deleteLoad(captureDeps.client(), id))) return;
      if (get().currentLoadId === id) {
        clearAutosave();
        set({ currentLoadId: null, currentLoadOutcome: 'pending' });
        get().resetForm();
      }
      await get().refreshLoadsList();
    },

    markCopied() {
      const id = get().currentLoadId;
      if (id) void captureDeps.loads.markLoadCopied(captureDeps.client(), id);
    },

    setAutoExtract(on) {
      set({ autoExtractEnabled: on });
      const s = get();
      if (on && s.isCapturing && s.accumulatedTranscript.trim() !== '') {
        book.lastLiveStart = captureDeps.now();
        void requestExtraction(false);
      }
    },

    setRouteAnswer(answer) {
      set({ routeAnswer: answer });
    },

    setCallContext(context) {
      set({ callContext: context });
    },

    extractWhenComplete() {
      book.extractWhenComplete = true;
    },

    async releaseForSignOut() {
      book.signOutGeneration += 1;
      if (get().captureStarting) book.stopOnStart = true;
      await stop();
      if (clearAutosave()) void enqueueSave(null);
      clearLiveTimer();
      await book.saveChain;
      set({ currentLoadId: null, currentLoadOutcome: 'pending', currentCaptureId: null, loadsList: [] });
      get().resetForm();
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
      // Count only completions the native side will send: none after a failed capture.
      if (get().isCapturing && !book.currentCompleted && !failed) book.pendingCompletions += 1;
      book.currentCompleted = false;
      releaseStartLock();
      clearLevelMeters();
      clearLiveTimer();
      const done = get().extractedData !== null;
      set({ isCapturing: false, extractVisible: true, status: done ? 'done' : 'idle' });
      if (done) wrapUp('copy enabled');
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

    onTranscriptChunk(chunk) {
      noteOtherCaptureEvent();
      if (!chunk) return;
      const text = typeof chunk.text === 'string' ? chunk.text : '';
      if (chunk.is_final) {
        if (text.trim() !== '') {
          const s = get();
          set({
            transcriptWords: [...s.transcriptWords, ...words(text)],
            accumulatedTranscript: `${s.accumulatedTranscript} ${text}`.trim(),
            interimText: '',
          });
        }
      } else {
        set({ interimText: text });
      }
      scheduleLiveExtraction();
    },

    onTranscriptComplete(text) {
      book.errorJustBefore = false;
      if (get().isCapturing) {
        // While a capture runs, a completion is that capture's own (the service ended the
        // stream) unless an earlier capture's is still due.
        if (book.pendingCompletions > 0) {
          book.pendingCompletions -= 1;
          return;
        }
        book.currentCompleted = true;
      } else if (book.pendingCompletions > 0) {
        book.pendingCompletions -= 1;
      }
      if (book.ignoreCompletion || !text) return;
      set({ accumulatedTranscript: text, transcriptWords: words(text), interimText: '' });
      const flag = book.extractWhenComplete;
      book.extractWhenComplete = false;
      const s = get();
      if (s.isCapturing) return;
      if ((hasAnyField(s.extractedData) || flag) && text !== book.lastExtractedTranscript) {
        void requestExtraction(true);
      } else {
        void book.saveChain.then(() => captureDeps.sendFinishedLoad(get().currentLoadId));
      }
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
});

/** Back to a fresh page: state and bookkeeping (tests). */
export function resetCaptureStoreForTests(): void {
  for (const timer of [book.liveTimer, book.lockTimer, book.autosaveTimer]) if (timer) clearTimeout(timer);
  book = freshBook();
  useCaptureStore.setState(initialCaptureData());
}

registerSignOutHook('releaseCapture', () => useCaptureStore.getState().releaseForSignOut());

export { FIELD_KEYS };
