// The current load and its saves: what the screen shows of it against what its last save
// took, the save chain that sends one save at a time, the autosave after an edit, the retry
// of saves the backend has not taken, and the load's row (open, delete, status).
import { AUTOSAVE_DELAY_MS, SAVE_RETRY_FIRST_MS, SAVE_RETRY_MAX_MS, SAVE_TIMEOUT_MS } from '../../../core/constants';
import { clearLevelMeters } from '../../../core/audio/meters';
import { errorText } from '../../../core/errorText';
import { normalizeCommittedValue } from '../../../core/fields';
import { laneKey, loadRecordFromRow, type CallContextLike, type LoadOutcome } from '../../../core/loads';
import type { ConfidenceMap, RozevIZData } from '../../../core/records';
import { useAccountStore } from '../accountStore';
import { useUiStore } from '../uiStore';
import { book, clearLiveTimer, emptyLoad, get, newClientKey, set, signedInUser, words } from './book';
import { captureDeps } from './deps';
import { DELETE_LOAD_CONFIRM, type CaptureActions, type RouteAnswer } from './state';
import {
  currentKey,
  forgetWaiting,
  persistWaiting,
  publishWaiting,
  takeUpWaiting,
  waiting,
  waitingFor,
  waitingUser,
  type WaitingSave,
} from './waitingSaves';

export function clearAutosave(): boolean {
  if (!book.autosaveTimer) return false;
  clearTimeout(book.autosaveTimer);
  book.autosaveTimer = null;
  return true;
}

// Saves run one after another: each waits for the one before it, whatever that one answered.
function chainSave(run: Promise<unknown>): void {
  book.saveChain = run.catch((err: unknown) => console.error('saveLoad exception:', errorText(err)));
}

/** The native side's live extraction starts over with the load on screen. */
function resetNativeExtraction(): void {
  captureDeps.commands.resetExtraction().catch((err: unknown) => console.warn('reset_extraction failed:', err));
}

/** Whether the screen shows more of the current load than its last save took. */
export function changedSinceSave(): boolean {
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
export function switchLoad(keep = true): void {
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

export function snapshotForSave(): SaveSnapshot {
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

/** Takes the signed-in user's waiting saves from storage when the user changes. */
export function followUser(): void {
  const userId = signedInUser()?.id ?? null;
  if (userId === waitingUser) return;
  takeUpWaiting(userId);
  if (book.retryTimer) clearTimeout(book.retryTimer);
  book.retryTimer = null;
  book.retryDelay = SAVE_RETRY_FIRST_MS;
  // Told after every other listener of the sign-in has run: the main page clears the
  // notices of the previous session then.
  set({ unsavedLoads: 0 });
  queueMicrotask(publishWaiting);
  if (waiting.size > 0) void retryWaiting();
}

export function armRetry(): void {
  if (book.retryTimer || waiting.size === 0) return;
  const delay = book.retryDelay;
  book.retryDelay = Math.min(delay * 2, SAVE_RETRY_MAX_MS);
  book.retryTimer = setTimeout(() => {
    book.retryTimer = null;
    void retryWaiting();
  }, delay);
}

/** The backend answered: whatever waits for it goes now rather than at its timer. */
export function backendAnswered(): void {
  book.retryDelay = SAVE_RETRY_FIRST_MS;
  if (waiting.size > 0 && !book.retrying) void retryWaiting();
}

/**
 * Sends one load's save; the answer decides whether it waits for another try. Resolves
 * with the row id and whether the backend took it.
 */
export async function sendSave(entry: WaitingSave): Promise<{ id: string | null; ok: boolean }> {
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
export function retryWaiting(): Promise<void> {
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
  chainSave(run);
  book.retrying = run
    .catch(() => {})
    .finally(() => {
      book.retrying = null;
      void get().refreshLoadsList();
    });
  return book.retrying;
}

export async function saveOnce(extra: { outcome?: LoadOutcome } | null, given: SaveSnapshot | null): Promise<boolean> {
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

export function enqueueSave(extra: { outcome?: LoadOutcome } | null, snap: SaveSnapshot | null = null): Promise<boolean> {
  // A save of the load as it stands when it runs covers any edit still waiting for its autosave.
  if (!snap) clearAutosave();
  const run = book.saveChain.then(() => saveOnce(extra, snap));
  chainSave(run);
  return run.catch(() => false);
}

export function armAutosave(): void {
  clearAutosave();
  book.autosaveTimer = setTimeout(() => {
    book.autosaveTimer = null;
    if (get().currentLoadId && signedInUser()) void enqueueSave(null);
  }, AUTOSAVE_DELAY_MS);
}

/** Empties the form; `keep` false forgets the load instead of saving what it shows. */
export function clearForm(keep: boolean): void {
  switchLoad(keep);
  book.ignoreCompletion = true;
  clearLiveTimer();
  clearLevelMeters();
  set({ ...emptyLoad(), callContext: null, isCapturing: false, status: 'idle' });
  // The transcript that notice offered to read again has left the screen with its load.
  useUiStore.getState().dismissNotice('extract');
  resetNativeExtraction();
  void captureDeps.emitEvent('load:reset');
}

/** After the form was emptied: no current load any more. */
export function dropCurrentLoad(): void {
  set({ currentLoadId: null, currentLoadOutcome: 'pending' });
  publishWaiting();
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

export const loadActions: Pick<
  CaptureActions,
  'setFieldValue'
  | 'commitFieldValue'
  | 'resetForm'
  | 'openLoad'
  | 'saveCurrentLoad'
  | 'retrySaves'
  | 'refreshLoadsList'
  | 'toggleLoadStatus'
  | 'removeLoad'
  | 'markCopied'
  | 'setRouteAnswer'
  | 'setCallContext'
> = {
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
    resetNativeExtraction();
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

  setRouteAnswer(answer) {
    set({ routeAnswer: answer });
  },

  setCallContext(context) {
    set({ callContext: context });
  },
};
