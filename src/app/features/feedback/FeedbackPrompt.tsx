// The small card that offers the feedback form after a finished load. It waits while a
// capture runs or anything else asks for attention (a dialog, the outcome question, a notice).
import { useUiStore } from '../../stores/uiStore';
import { BUTTON_STYLES } from '../settings/kit';
import { useFeedbackOfferStore } from './feedbackOfferStore';
import { useCaptureStore } from '../../stores/captureStore';

export function FeedbackPrompt() {
  const offered = useFeedbackOfferStore((s) => s.offer !== null);
  const capturing = useCaptureStore((s) => s.isCapturing);
  const busy = useUiStore((s) => s.openModal !== null || s.outcomePrompt !== null || s.notice !== null);
  if (!offered || capturing || busy) return null;
  const store = useFeedbackOfferStore.getState();
  return (
    <section
      aria-label="Feedback"
      className="glass fixed bottom-4 right-4 z-30 w-[calc(100%-2rem)] max-w-[20rem] rounded-2xl border border-white/10 p-4 shadow-2xl"
    >
      <h2 className="text-sm font-semibold text-slate-100">How is RozevIZ working for you?</h2>
      <p className="mt-1 text-sm leading-relaxed text-slate-400">Three short questions. Tell us what worked and what didn&apos;t.</p>
      <div className="mt-3 flex gap-2">
        <button type="button" className={BUTTON_STYLES.primary} onClick={() => store.openForm('after_load')}>
          Give feedback
        </button>
        <button type="button" className={BUTTON_STYLES.secondary} onClick={() => store.declineOffer()}>
          Not now
        </button>
      </div>
    </section>
  );
}

export default FeedbackPrompt;
