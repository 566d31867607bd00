// The transcript and its extraction: the words as the speech service sends them, the live
// passes spaced out while a call runs, the final pass (and the refining one over fields
// already filled), and a load read from selected text.
import { FIRST_EXTRACT_DELAY_MS, LIVE_EXTRACT_DELAY_MS, LIVE_EXTRACT_SPACING_MS } from '../../../core/constants';
import { errorText } from '../../../core/errorText';
import type { RozevIZData, RozevIZDataWithConfidence } from '../../../core/records';
import { useUiStore } from '../uiStore';
import { book, get, hasAnyField, isBlankTranscript, noteOtherCaptureEvent, set, signedInUser, withFinalText, words, wrapUp } from './book';
import { captureDeps } from './deps';
import { backendAnswered, changedSinceSave, clearForm, dropCurrentLoad, enqueueSave } from './load';
import { EXTRACT_FAILED_TEXT, type CaptureActions } from './state';
import { currentKey, forgetWaiting } from './waitingSaves';

/** Whether a failed extraction may be asked once more: no answer at all, a server fault, a timeout or throttling. */
export function isRetryableExtractError(err: unknown): boolean {
  const status = (err as { status?: unknown } | null)?.status;
  if (typeof status !== 'number') return true;
  return status >= 500 || status === 408 || status === 429;
}

export function scheduleLiveExtraction(): void {
  const s = get();
  if (book.liveTimer || !s.autoExtractEnabled || isBlankTranscript(s.accumulatedTranscript)) return;
  const delay =
    book.lastLiveStart === 0
      ? FIRST_EXTRACT_DELAY_MS
      : Math.max(0, book.lastLiveStart + LIVE_EXTRACT_SPACING_MS - captureDeps.now()) + LIVE_EXTRACT_DELAY_MS;
  book.liveTimer = setTimeout(() => {
    book.liveTimer = null;
    const now = get();
    if (!now.autoExtractEnabled || !now.isCapturing || isBlankTranscript(now.accumulatedTranscript)) return;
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

export async function requestExtraction(final = true): Promise<void> {
  const transcript = get().accumulatedTranscript;
  if (isBlankTranscript(transcript)) return;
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

export async function runExtraction(final: boolean, transcript: string): Promise<boolean> {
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

export const transcriptActions: Pick<
  CaptureActions,
  'handleExtract'
  | 'loadFromText'
  | 'onTranscriptChunk'
  | 'onTranscriptComplete'
  | 'setAutoExtract'
  | 'extractWhenComplete'
> = {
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

  onTranscriptChunk(chunk) {
    noteOtherCaptureEvent();
    if (!chunk) return;
    const text = typeof chunk.text === 'string' ? chunk.text : '';
    if (chunk.is_final) {
      if (text.trim() !== '') {
        const s = get();
        set({
          transcriptWords: [...s.transcriptWords, ...words(text)],
          accumulatedTranscript: withFinalText(s.accumulatedTranscript, text),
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

  setAutoExtract(on) {
    set({ autoExtractEnabled: on });
    const s = get();
    if (on && s.isCapturing && !isBlankTranscript(s.accumulatedTranscript)) {
      book.lastLiveStart = captureDeps.now();
      void requestExtraction(false);
    }
  },

  extractWhenComplete() {
    book.extractWhenComplete = true;
  },
};
