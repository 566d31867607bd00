// The capture store's bookkeeping beside its state (timers, generations, what a save or an
// extraction last took), the store's own set and get, and the small helpers every part of
// the store shares.
import type { StoreApi } from 'zustand';
import { SAVE_RETRY_FIRST_MS } from '../../../core/constants';
import type { ConfidenceMap, RozevIZData } from '../../../core/records';
import { useAccountStore } from '../accountStore';
import type { CaptureData, CaptureState } from './state';

type Store = StoreApi<CaptureState>;

// The store's set and get, bound when the store is made; the parts call them as the store's
// own initializer would.
export let set: Store['setState'];
export let get: Store['getState'];

export function bindStore(setState: Store['setState'], getState: Store['getState']): void {
  set = setState;
  get = getState;
}

export interface InFlight {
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
    // The transcript the final chunks last built: trimmed and not blank by construction, so
    // that the next chunk is added to it, and it is asked whether it is blank, without
    // reading it again. A long transcript (or one word of megabytes in it) then costs a
    // result only the text that result brings.
    builtTranscript: null as string | null,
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

export interface SavedRecord {
  data: RozevIZData | null;
  confidence: ConfidenceMap;
  transcript: string;
}

export let book = freshBook();

/** Back to a fresh page's bookkeeping, its timers stopped (tests). */
export function resetBook(): void {
  for (const timer of [book.liveTimer, book.lockTimer, book.autosaveTimer, book.retryTimer]) if (timer) clearTimeout(timer);
  book = freshBook();
}

export function newClientKey(): string {
  return crypto.randomUUID();
}

/** A form with no load on it, nothing saved of it yet. */
export const emptyLoad = (): Partial<CaptureData> => ({
  accumulatedTranscript: '',
  transcriptWords: [],
  interimText: '',
  extractedData: null,
  confidence: {},
  extractVisible: false,
  saveStatus: 'idle',
  savedAt: null,
});

export const words = (text: string) => text.split(/\s+/).filter(Boolean);

/** Whether the transcript holds no words; the one the chunks built is known not to be blank. */
export const isBlankTranscript = (text: string) => text !== book.builtTranscript && text.trim() === '';

/**
 * The transcript with one more final result: joined by a space and trimmed. Added to the
 * one the chunks built, it is neither copied nor scanned: the engine keeps the joined text
 * as its two parts until something reads it whole.
 */
export function withFinalText(transcript: string, text: string): string {
  const joined = transcript === book.builtTranscript ? `${transcript} ${text.trimEnd()}` : `${transcript} ${text}`.trim();
  book.builtTranscript = joined;
  return joined;
}
export const signedInUser = () => useAccountStore.getState().user;
export const hasAnyField = (data: RozevIZData | null) => !!data && Object.values(data).some((v) => String(v ?? '').trim() !== '');

export function wrapUp(label: string): void {
  if (book.wrapUpMark === 0) return;
  console.info(`[wrap-up] stop → ${label}: ${Math.round(performance.now() - book.wrapUpMark)}ms`);
}

export function clearLiveTimer(): void {
  if (book.liveTimer) clearTimeout(book.liveTimer);
  book.liveTimer = null;
}

export function settleStoppedCaptureError(): void {
  if (book.pendingCompletions > 0) book.pendingCompletions -= 1;
}

// An error that the running capture's own end did not follow belonged to a stopped one.
export function noteOtherCaptureEvent(): void {
  if (!book.errorJustBefore) return;
  book.errorJustBefore = false;
  settleStoppedCaptureError();
}
