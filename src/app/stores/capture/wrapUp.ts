// The wrap-up of a call: the stop it starts from, the save of a capture that ended without
// its final text, the outcome asked before the next call, and the driver message copied
// from a saved load.
import { buildDriverMessage, driverMessageCopyText, isLoadOutcome, type LoadOutcome } from '../../../core/loads';
import { useUiStore, type LoadOutcomeAnswer } from '../uiStore';
import { book, get, isBlankTranscript, set, signedInUser } from './book';
import { captureDeps } from './deps';
import { changedSinceSave, dropCurrentLoad, enqueueSave, requestCallScoring, snapshotForSave } from './load';
import type { CaptureActions } from './state';
import { requestExtraction } from './transcript';
import { persistWaiting, waiting, waitingFor } from './waitingSaves';

// The wrap-up's timings (see wrapUp in book.ts) count from the Stop.
export async function stop(): Promise<void> {
  if (!get().isCapturing) return;
  book.wrapUpMark = performance.now();
  try {
    await captureDeps.commands.stopCapture();
  } catch (err) {
    console.error('Error stopping capture:', err);
  }
}

/**
 * A capture ended without a completion to come (it failed, or the speech service ended
 * the stream first): the live pass that was due still runs over the transcript on
 * screen, and whatever the screen then shows is saved.
 */
export async function saveEndedCapture(): Promise<void> {
  const generation = book.loadGeneration;
  const running = book.inFlight;
  if (running) await running.promise.catch(() => false);
  if (generation !== book.loadGeneration || get().isCapturing) return;
  const s = get();
  if (s.autoExtractEnabled && !isBlankTranscript(s.accumulatedTranscript) && s.accumulatedTranscript !== book.lastExtractedTranscript) {
    await requestExtraction(false);
  }
  if (generation !== book.loadGeneration) return;
  if (signedInUser() && changedSinceSave()) await enqueueSave(null);
}

/**
 * Before the next capture starts from the screen: a finished load whose outcome nobody gave
 * yet is asked about. Answers whether the start goes on.
 */
export async function closeOutBeforeNextCall(): Promise<boolean> {
  const s = get();
  if (!(s.status === 'done' && s.extractedData && s.currentLoadOutcome === 'pending' && signedInUser())) return true;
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
  return !(get().isCapturing || get().captureStarting);
}

/** Builds the copy form of a saved load's driver message and copies it; stamps the first copy. */
export async function copySavedLoadMessage(loadId: string, copy: (text: string) => Promise<boolean>): Promise<void> {
  const client = captureDeps.client();
  const row = await captureDeps.loads.fetchLoad(client, loadId);
  if (!row) return;
  if (await copy(driverMessageCopyText(buildDriverMessage(row as unknown as Record<string, unknown>)))) await captureDeps.loads.markLoadCopied(client, loadId);
}

export const wrapUpActions: Pick<CaptureActions, 'newLoad' | 'changeLoadOutcome'> = {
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
};
