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
  SAVE_RETRY_FIRST_MS,
  SAVE_RETRY_MAX_MS,
  SAVE_TIMEOUT_MS,
  START_LOCK_MS,
  type CaptureStatus,
} from '../../core/constants';
import type { CaptureStatePayload } from '../../core/events';
import { FIELD_KEYS, normalizeCommittedValue } from '../../core/fields';
import {
  buildDriverMessage,
  driverMessageCopyText,
  isLoadOutcome,
  laneKey,
  loadRecordFromRow,
  type CallContextLike,
  type LoadOutcome,
  type LoadRow,
  type RouteMiles,
} from '../../core/loads';
import { readJson, removeKey, unsavedLoadsKey, writeJson } from '../../core/storage';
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
  /** Loads that left the screen before the backend took their last save; they are tried again. */
  unsavedLoads: number;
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
  /** Tries every save that is waiting for the backend now. */
  retrySaves(): Promise<void>;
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
    unsavedLoads: 0,
  };
}

/** Whether the current load, as the screen shows it, is in the backend. */
export function currentLoadSaved(s: Pick<CaptureData, 'saveStatus' | 'currentLoadId'>): boolean {
  return s.saveStatus === 'saved' || (s.saveStatus === 'idle' && s.currentLoadId !== null);
}

export const UNSAVED_LOADS_TEXT = (n: number) =>
  `Not saved yet — will retry. ${n === 1 ? 'The load you finished is' : `The ${n} loads you finished are`} kept on this computer.`;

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
    // The key this page made for the current load, sent with its inserts so that an insert
    // whose answer was lost is never added twice. Null for a load opened from its row.
    clientKey: null as string | null,
    // The record the last save of the current load took (whatever it answered): what is
    // on screen beyond it has not been handed to a save yet.
    lastSaved: null as SavedRecord | null,
    // Fields the dispatcher typed into in the current load: extraction answers keep the
    // dispatcher's value for them (cleared when the dispatcher empties the field).
    editedFields: new Set<string>(),
    retryTimer: null as ReturnType<typeof setTimeout> | null,
    retryDelay: SAVE_RETRY_FIRST_MS,
    retrying: null as Promise<void> | null,
  };
}

interface SavedRecord {
  data: RozevIZData | null;
  confidence: ConfidenceMap;
  transcript: string;
}

let book = freshBook();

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
let waiting = new Map<string, WaitingSave>();
let waitingUser: string | null = null;
const internals = { followUser: () => {} };

/** The waiting save of the load with this row id. */
const waitingFor = (id: string) => [...waiting.values()].find((w) => w.loadId === id || w.key === id);

function newClientKey(): string {
  return crypto.randomUUID();
}

/** A form with no load on it, nothing saved of it yet. */
const emptyLoad = (): Partial<CaptureData> => ({
  accumulatedTranscript: '',
  transcriptWords: [],
  interimText: '',
  extractedData: null,
  confidence: {},
  extractVisible: false,
  saveStatus: 'idle',
  savedAt: null,
});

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

  /** The key of the current load's waiting save: its client key, else its row id. */
  function currentKey(): string | null {
    return book.clientKey ?? get().currentLoadId;
  }

  /** Whether the screen shows more of the current load than its last save took. */
  function changedSinceSave(): boolean {
    const s = get();
    if (!s.extractedData) return false;
    const last = book.lastSaved;
    return !last || last.data !== s.extractedData || last.confidence !== s.confidence || last.transcript !== s.accumulatedTranscript;
  }

  /**
   * The current load is about to be replaced: save what the screen shows of it beyond its
   * last save (an edit still waiting for its autosave, the end of its transcript), as the
   * load stands now and under its own id or key, then make every answer that is still on
   * its way for the old load stale. `keep` false forgets it (it was deleted).
   */
  function switchLoad(keep = true): void {
    const pendingEdit = clearAutosave();
    if (keep && signedInUser() && (pendingEdit || changedSinceSave())) void enqueueSave(null, snapshotForSave());
    if (!keep) forgetWaiting(currentKey());
    book.loadGeneration += 1;
    book.clientKey = null;
    book.lastSaved = null;
    book.editedFields.clear();
  }

  interface SaveSnapshot {
    loadId: string | null;
    clientKey: string | null;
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
    // A load that has no row yet gets its key at its first save and keeps it.
    if (!s.currentLoadId && s.extractedData && !book.clientKey) book.clientKey = newClientKey();
    const snap = {
      loadId: s.currentLoadId,
      clientKey: book.clientKey,
      data: s.extractedData,
      confidence: s.confidence,
      transcript: s.accumulatedTranscript,
      routeAnswer: s.routeAnswer,
      callContext: s.callContext,
      captureId: s.currentCaptureId,
      loadGeneration: book.loadGeneration,
    };
    book.lastSaved = { data: snap.data, confidence: snap.confidence, transcript: snap.transcript };
    return snap;
  }

  // ---- saves the backend has not taken yet ----

  function publishWaiting(): void {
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

  function persistWaiting(): void {
    if (!waitingUser) return;
    const key = unsavedLoadsKey(waitingUser);
    if (waiting.size === 0) removeKey(key);
    else writeJson(key, [...waiting.values()]);
  }

  function forgetWaiting(key: string | null): void {
    if (!key || !waiting.delete(key)) return;
    persistWaiting();
    publishWaiting();
  }

  /** Takes the signed-in user's waiting saves from storage when the user changes. */
  function followUser(): void {
    const userId = signedInUser()?.id ?? null;
    if (userId === waitingUser) return;
    waitingUser = userId;
    waiting = new Map();
    if (book.retryTimer) clearTimeout(book.retryTimer);
    book.retryTimer = null;
    if (userId) {
      for (const item of readJson(unsavedLoadsKey(userId), [] as unknown[], Array.isArray)) {
        if (isWaitingSave(item) && item.userId === userId) waiting.set(item.key, item);
      }
    }
    book.retryDelay = SAVE_RETRY_FIRST_MS;
    // Told after every other listener of the sign-in has run: the main page clears the
    // notices of the previous session then.
    set({ unsavedLoads: 0 });
    queueMicrotask(publishWaiting);
    if (waiting.size > 0) void retryWaiting();
  }

  function armRetry(): void {
    if (book.retryTimer || waiting.size === 0) return;
    const delay = book.retryDelay;
    book.retryDelay = Math.min(delay * 2, SAVE_RETRY_MAX_MS);
    book.retryTimer = setTimeout(() => {
      book.retryTimer = null;
      void retryWaiting();
    }, delay);
  }

  /** The backend answered: whatever waits for it goes now rather than at its timer. */
  function backendAnswered(): void {
    book.retryDelay = SAVE_RETRY_FIRST_MS;
    if (waiting.size > 0 && !book.retrying) void retryWaiting();
  }

  /**
   * Sends one load's save; the answer decides whether it waits for another try. Resolves
   * with the row id and whether the backend took it.
   */
  async function sendSave(entry: WaitingSave): Promise<{ id: string | null; ok: boolean }> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), SAVE_TIMEOUT_MS);
    let result: { id: string | null; ok: boolean };
    try {
      result = await captureDeps.loads.saveLoad(captureDeps.client(), {
        userId: entry.userId,
        loadId: entry.loadId,
        clientKey: entry.clientKey,
        fields: entry.fields,
        confidence: entry.confidence,
        transcript: entry.transcript,
        orgId: entry.orgId,
        extra: entry.outcome ? { outcome: entry.outcome } : null,
        routeMiles: entry.routeMiles,
        callContext: entry.callContext,
        signal: abort.signal,
      });
    } finally {
      clearTimeout(timer);
    }
    // Saves of another user (signed out meanwhile) are not this page's to keep.
    if (entry.userId === waitingUser) {
      if (result.ok) waiting.delete(entry.key);
      else waiting.set(entry.key, { ...entry, loadId: result.id ?? entry.loadId });
      persistWaiting();
      publishWaiting();
    }
    if (result.ok) {
      if (entry.outcome && entry.outcome !== 'pending') requestCallScoring(result.id ?? entry.loadId);
      backendAnswered();
    } else {
      armRetry();
    }
    return result;
  }

  /** Tries the waiting saves one after another in the save chain; stops at the first refusal. */
  function retryWaiting(): Promise<void> {
    if (book.retryTimer) clearTimeout(book.retryTimer);
    book.retryTimer = null;
    if (book.retrying) return book.retrying;
    if (waiting.size === 0 || !signedInUser()) return Promise.resolve();
    const run = book.saveChain.then(async () => {
      for (const key of [...waiting.keys()]) {
        const entry = waiting.get(key);
        if (!entry) continue;
        // The load on screen goes as it stands now (with the outcome that waits for it).
        const ok = key === currentKey() && get().extractedData ? await saveOnce(null, null) : (await sendSave(entry)).ok;
        if (!ok) break;
      }
    });
    book.saveChain = run.catch((err: unknown) => console.error('saveLoad exception:', errorText(err)));
    book.retrying = run
      .catch(() => {})
      .finally(() => {
        book.retrying = null;
        void get().refreshLoadsList();
      });
    return book.retrying;
  }

  async function saveOnce(extra: { outcome?: LoadOutcome } | null, given: SaveSnapshot | null): Promise<boolean> {
    const user = signedInUser();
    // A save reads the load when it starts, so it sees the id that the save before it inserted.
    const snap = given ?? snapshotForSave();
    if (!user || !snap.data) return false;
    const current = snap.loadGeneration === book.loadGeneration;
    if (current) set({ saveStatus: 'saving', savedAt: null });
    const fields = snap.data;
    const route = snap.routeAnswer?.route;
    const routeMiles =
      route && snap.routeAnswer?.lane === laneKey(fields.driver_location, fields.pickup_location, fields.delivery_location)
        ? { loadedMiles: route.miles ?? null, deadheadMiles: route.deadhead?.miles ?? null }
        : null;
    const callContext = snap.callContext && snap.callContext.captureId === snap.captureId ? snap.callContext : null;
    const key = snap.clientKey ?? snap.loadId;
    // An outcome that an earlier, failed save of this load carried goes with this one.
    const outcome = extra?.outcome ?? (key ? waiting.get(key)?.outcome : undefined);
    const entry: WaitingSave = {
      key: key ?? newClientKey(),
      clientKey: snap.clientKey,
      loadId: snap.loadId ?? (key ? waiting.get(key)?.loadId ?? null : null),
      userId: user.id,
      orgId: useAccountStore.getState().membership?.org_id ?? null,
      fields,
      confidence: snap.confidence,
      transcript: snap.transcript,
      ...(outcome ? { outcome } : {}),
      routeMiles,
      callContext,
    };
    const result = await sendSave(entry);
    // The dispatcher moved on to another load meanwhile: this answer is not about the load on screen.
    if (snap.loadGeneration !== book.loadGeneration) {
      void get().refreshLoadsList();
      return result.ok;
    }
    if (result.ok && result.id && !get().currentLoadId) set({ currentLoadId: result.id });
    if (result.ok) {
      set({ saveStatus: 'saved', savedAt: captureDeps.now() });
      if (outcome) set({ currentLoadOutcome: outcome });
    } else {
      set({ saveStatus: 'error', savedAt: null });
    }
    void get().refreshLoadsList();
    return result.ok;
  }

  function enqueueSave(extra: { outcome?: LoadOutcome } | null, snap: SaveSnapshot | null = null): Promise<boolean> {
    // A save of the load as it stands when it runs covers any edit still waiting for its autosave.
    if (!snap) clearAutosave();
    const run = book.saveChain.then(() => saveOnce(extra, snap));
    book.saveChain = run.catch((err: unknown) => console.error('saveLoad exception:', errorText(err)));
    return run.catch(() => false);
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
    set({ ...emptyLoad(), currentLoadId: null, currentLoadOutcome: 'pending', isCapturing: true, status: 'listening' });
    publishWaiting();
  }

  /** Empties the form; `keep` false forgets the load instead of saving what it shows. */
  function clearForm(keep: boolean): void {
    switchLoad(keep);
    book.ignoreCompletion = true;
    clearLiveTimer();
    clearLevelMeters();
    set({ ...emptyLoad(), callContext: null, isCapturing: false, status: 'idle' });
    // The transcript that notice offered to read again has left the screen with its load.
    useUiStore.getState().dismissNotice('extract');
    captureDeps.commands.resetExtraction().catch((err: unknown) => console.warn('reset_extraction failed:', err));
    void captureDeps.emitEvent('load:reset');
  }

  /** After the form was emptied: no current load any more. */
  function dropCurrentLoad(): void {
    set({ currentLoadId: null, currentLoadOutcome: 'pending' });
    publishWaiting();
  }

  /**
   * A capture ended without a completion to come (it failed, or the speech service ended
   * the stream first): the live pass that was due still runs over the transcript on
   * screen, and whatever the screen then shows is saved.
   */
  async function saveEndedCapture(): Promise<void> {
    const generation = book.loadGeneration;
    const running = book.inFlight;
    if (running) await running.promise.catch(() => false);
    if (generation !== book.loadGeneration || get().isCapturing) return;
    const s = get();
    if (s.autoExtractEnabled && s.accumulatedTranscript.trim() !== '' && s.accumulatedTranscript !== book.lastExtractedTranscript) {
      await requestExtraction(false);
    }
    if (generation !== book.loadGeneration) return;
    if (signedInUser() && changedSinceSave()) await enqueueSave(null);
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
      // What the dispatcher typed is kept over what the extraction heard: fields edited in
      // this load (until emptied again), and on a refining pass every edit made during it.
      const kept = refining ? new Set([...book.editedFields, ...book.editedWhileRefining]) : book.editedFields;
      const current = get().extractedData as Record<string, string> | null;
      for (const key of kept) (data as Record<string, string>)[key] = current?.[key] ?? '';
      set({ extractedData: data, confidence: { ...(used.confidence ?? {}) } });
      book.lastExtractedTranscript = transcript;
      wrapUp('final fields rendered');
      backendAnswered();
      await enqueueSave(null);
      if (final) await captureDeps.sendFinishedLoad(get().currentLoadId);
      useUiStore.getState().dismissNotice('extract');
      set({ status: get().isCapturing ? 'listening' : 'done' });
      return true;
    } catch (err) {
      console.warn('Auto-extract failed:', errorText(err));
      if (stale()) return false;
      // With no capture running, the transcript on screen is saved even though it could not be read.
      if (!get().isCapturing && signedInUser() && changedSinceSave()) void enqueueSave(null);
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
      if (s.status === 'done' && s.extractedData && s.currentLoadOutcome === 'pending' && signedInUser()) {
        const lane = [s.extractedData.pickup_location, s.extractedData.delivery_location]
          .map((p) => p.trim())
          .filter(Boolean)
          .join(' → ');
        const generation = book.loadGeneration;
        book.outcomeQuestionOpen = true;
        let answer: LoadOutcomeAnswer;
        try {
          answer = await useUiStore.getState().askLoadOutcome(lane, 'Close it out before the next call.');
        } finally {
          book.outcomeQuestionOpen = false;
        }
        // The answer goes with the whole load as the screen shows it, transcript included,
        // which is saved before the form empties; the start does not wait for the backend.
        if (answer !== 'pending' && isLoadOutcome(answer) && generation === book.loadGeneration) {
          void enqueueSave({ outcome: answer }, snapshotForSave());
        }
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
      backendAnswered();
      await captureDeps.commands.startCapture({ deviceId, mixSystemAudio, deepgramToken: token, captureId: captureId ?? null });
    } catch (err) {
      releaseStartLock();
      set({ status: 'idle' });
      console.error('Failed to start capture:', err);
      useUiStore.getState().showNotice({ kind: 'error', id: 'capture', message: withServerReason("Couldn't start recording.", err) });
    }
  }

  internals.followUser = followUser;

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
      get().resetForm();
      dropCurrentLoad();
      set({ accumulatedTranscript: text, transcriptWords: words(text) });
      await requestExtraction(true);
      const after = get();
      if (after.accumulatedTranscript === text && after.extractedData && !hasAnyField(after.extractedData)) {
        void captureDeps.emitEvent('selection:failed', 'No load found in that text.');
        const id = after.currentLoadId;
        if (id && (await captureDeps.loads.deleteLoad(captureDeps.client(), id))) {
          clearForm(false);
          dropCurrentLoad();
          void get().refreshLoadsList();
        } else if (!id) {
          // Nothing to keep of it: a blank load whose insert failed is not tried again.
          forgetWaiting(currentKey());
          book.lastSaved = { data: after.extractedData, confidence: after.confidence, transcript: after.accumulatedTranscript };
        }
      }
    },

    setFieldValue(key, value) {
      const data = get().extractedData;
      if (!data) return;
      if (get().refining) book.editedWhileRefining.add(key);
      if (value.trim() === '') book.editedFields.delete(key);
      else book.editedFields.add(key);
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
        let saved: boolean;
        if (s.currentLoadOutcome === 'pending') {
          const answer = await askOutcome();
          saved = await enqueueSave(isLoadOutcome(answer) ? { outcome: answer } : null);
        } else {
          saved = await enqueueSave(null);
        }
        // A load the backend did not take waits, outcome included, for its next try; the
        // next call can start meanwhile. Its chat hand-off needs the row.
        if (saved) await captureDeps.sendFinishedLoad(get().currentLoadId);
      }
      get().resetForm();
      dropCurrentLoad();
      await get().refreshLoadsList();
    },

    resetForm() {
      clearForm(true);
    },

    async openLoad(id) {
      const row = await captureDeps.loads.fetchLoad(captureDeps.client(), id);
      if (!row) return;
      switchLoad();
      // A completion of a capture that just stopped must not land in the opened load.
      book.ignoreCompletion = true;
      const fromRow = loadRecordFromRow(row as unknown as Record<string, unknown>);
      // A load whose last save still waits opens as that save has it (newer than its row),
      // under its own key, so that the next save carries it on instead of going back.
      const waits = waitingFor(row.id);
      const data = waits ? { ...waits.fields } : fromRow.data;
      const confidence = waits ? waits.confidence : fromRow.confidence;
      const transcript = waits ? waits.transcript : typeof row.transcript === 'string' ? row.transcript : '';
      const outcome = waits?.outcome ?? row.outcome;
      book.clientKey = waits?.clientKey ?? null;
      set({
        extractedData: data,
        confidence,
        currentLoadId: row.id,
        currentLoadOutcome: outcome === 'booked' || outcome === 'lost' ? outcome : 'pending',
        accumulatedTranscript: transcript,
        transcriptWords: words(transcript),
        interimText: '',
        status: 'done',
        saveStatus: waits ? 'error' : 'idle',
        savedAt: null,
      });
      book.lastExtractedTranscript = transcript;
      book.lastSaved = { data, confidence, transcript };
      publishWaiting();
      captureDeps.commands.resetExtraction().catch((err: unknown) => console.warn('reset_extraction failed:', err));
    },

    async saveCurrentLoad(extra = null) {
      await enqueueSave(extra ?? null);
    },

    retrySaves() {
      book.retryDelay = SAVE_RETRY_FIRST_MS;
      return retryWaiting();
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
        // A save of this load that still waits must not put its older outcome back.
        const waits = waitingFor(id);
        if (waits && isLoadOutcome(outcome)) {
          waiting.set(waits.key, { ...waits, outcome });
          persistWaiting();
        }
        if (get().currentLoadId === id) set({ currentLoadOutcome: outcome as LoadOutcome });
        if (outcome !== 'pending') requestCallScoring(id);
      }
      await get().refreshLoadsList();
    },

    async removeLoad(id) {
      if (!captureDeps.confirm(DELETE_LOAD_CONFIRM)) return;
      if (!(await captureDeps.loads.deleteLoad(captureDeps.client(), id))) return;
      if (get().currentLoadId === id) {
        clearForm(false);
        dropCurrentLoad();
      } else {
        forgetWaiting(id);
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
        // The service's own final text may say more than the chunks did: it is saved first.
        if (signedInUser() && changedSinceSave()) void enqueueSave(null);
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
  for (const timer of [book.liveTimer, book.lockTimer, book.autosaveTimer, book.retryTimer]) if (timer) clearTimeout(timer);
  book = freshBook();
  waiting = new Map();
  // The signed-in user stays, with nothing waiting: a test puts in storage what it needs.
  waitingUser = useAccountStore.getState().user?.id ?? null;
  useCaptureStore.setState(initialCaptureData());
}

// The waiting saves belong to the signed-in user: taken up when that user appears (also
// after a restart), left in storage for them when they go.
useAccountStore.subscribe((state, previous) => {
  if (state.user?.id !== previous.user?.id) internals.followUser();
});
internals.followUser();

registerSignOutHook('releaseCapture', () => useCaptureStore.getState().releaseForSignOut());

export { FIELD_KEYS };
