// The feedback offer of the main window (the card after a finished load) and the source
// of the form it opens, with the per-user memory that decides when to offer.
import { create } from 'zustand';
import { useAccountStore } from '../../stores/accountStore';
import { useCaptureStore } from '../../stores/captureStore';
import { useUiStore } from '../../stores/uiStore';
import { feedbackOfferDue, readOfferState, writeOfferState, type FeedbackOfferState } from './offerRule';

export type FeedbackSource = 'menu' | 'after_load';

export interface FeedbackOfferStoreState {
  offer: { loadId: string | null } | null;
  form: { source: FeedbackSource; loadId: string | null };
  loadFinished(loadId: string | null, now: number): void;
  declineOffer(): void;
  dropOffer(): void;
  openForm(source: FeedbackSource, loadId?: string | null): void;
  sent(now: number): void;
}

const signedInUser = () => useAccountStore.getState().user?.id ?? null;

function update(change: (state: FeedbackOfferState) => void): FeedbackOfferState | null {
  const userId = signedInUser();
  if (!userId) return null;
  const state = readOfferState(userId);
  change(state);
  writeOfferState(userId, state);
  return state;
}

export const useFeedbackOfferStore = create<FeedbackOfferStoreState>()((set, get) => ({
  offer: null,
  form: { source: 'menu', loadId: null },

  loadFinished(loadId, now) {
    update((state) => {
      state.finished += 1;
      if (feedbackOfferDue(state, now)) {
        state.lastOfferedAt = now;
        set({ offer: { loadId } });
      }
    });
  },

  declineOffer() {
    update((state) => {
      state.declines += 1;
    });
    set({ offer: null });
  },

  dropOffer() {
    set({ offer: null });
  },

  openForm(source, loadId) {
    const fromOffer = source === 'after_load' ? (get().offer?.loadId ?? null) : null;
    set({ form: { source, loadId: loadId ?? fromOffer }, offer: null });
    useUiStore.getState().openModalByName('feedback');
  },

  sent(now) {
    update((state) => {
      state.lastSentAt = now;
      state.declines = 0;
    });
  },
}));

// A capture that starts while the card is offered takes it away, without counting a decline.
useCaptureStore.subscribe((state, previous) => {
  if (state.isCapturing && !previous.isCapturing && useFeedbackOfferStore.getState().offer) {
    useFeedbackOfferStore.getState().dropOffer();
  }
});
