// When the main window offers the feedback form after a finished load, and the per-user
// memory that the rule reads (kept in local storage, so it outlives the program).
import { feedbackKey, readString, writeString } from '../../../core/storage';

export const OFFER_AFTER_FINISHED = 3;
export const OFFER_STOP_AFTER_DECLINES = 3;
export const DAYS_BETWEEN_OFFERS = 14;
export const DAYS_AFTER_SENT = 45;
export const DAY_MS = 86_400_000;

export interface FeedbackOfferState {
  finished: number;
  lastOfferedAt: number | null;
  lastSentAt: number | null;
  declines: number;
}

export function defaultOfferState(): FeedbackOfferState {
  return { finished: 0, lastOfferedAt: null, lastSentAt: null, declines: 0 };
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The user's memory; a missing or unreadable one, and any field that is not a number, take the defaults. */
export function readOfferState(userId: string): FeedbackOfferState {
  const state = defaultOfferState();
  let stored: unknown;
  try {
    stored = JSON.parse(readString(feedbackKey(userId)) ?? 'null');
  } catch {
    return state;
  }
  if (typeof stored !== 'object' || stored === null) return state;
  const record = stored as Record<string, unknown>;
  if (finite(record.finished)) state.finished = record.finished;
  if (finite(record.lastOfferedAt)) state.lastOfferedAt = record.lastOfferedAt;
  if (finite(record.lastSentAt)) state.lastSentAt = record.lastSentAt;
  if (finite(record.declines)) state.declines = record.declines;
  return state;
}

export function writeOfferState(userId: string, state: FeedbackOfferState): void {
  writeString(feedbackKey(userId), JSON.stringify(state));
}

/** Whether an offer is due now; exactly 14 (or 45) days count as passed. */
export function feedbackOfferDue(state: FeedbackOfferState, now: number): boolean {
  if (state.finished < OFFER_AFTER_FINISHED) return false;
  if (state.declines >= OFFER_STOP_AFTER_DECLINES) return false;
  if (state.lastOfferedAt !== null && now - state.lastOfferedAt < DAYS_BETWEEN_OFFERS * DAY_MS) return false;
  if (state.lastSentAt !== null && now - state.lastSentAt < DAYS_AFTER_SENT * DAY_MS) return false;
  return true;
}
