// Puts the Telegram delivery, feedback and the staff back office into the main window (the
// settings page names the Telegram section itself): the link status that follows the signed-in user, the hand-off of
// finished loads, the feedback form, its offer card and the menu's doors. Imported once by
// the main page's entry; everything else arrives after the page has loaded (the link status
// is reset at the first render, when nobody is signed in yet).
import { afterPageLoad } from '../../../core/pageStart';
import { finishedLoadListeners } from '../../capture/CaptureScreen';
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';
import { setCaptureDeps } from '../../stores/captureStore';
import { finishedLoadToSend } from '../telegram/sendFinishedLoad';

type Later = typeof import('./later');
const later = (act: (m: Later) => void) =>
  void afterPageLoad()
    .then(() => import('./later'))
    .then(act, (err: unknown) => console.error('Loading the back office failed:', err));

setCaptureDeps({
  sendFinishedLoad: async (loadId) => {
    // Decided now, from the load as it is; the send itself waits for the store's code.
    if (finishedLoadToSend()) later((m) => m.useTelegramStore.getState().sendLoad(loadId));
  },
});
fillFrameSlot('telegramStatus', {
  refresh: () => later((m) => void m.useTelegramStore.getState().refresh()),
  reset: () => later((m) => m.useTelegramStore.getState().reset()),
});

// The form and the offer card share one surface.
fillFrameSlot('FeedbackDialog', lazySurface('feedback'));
fillFrameSlot('openFeedbackForm', (source) => later((m) => m.useFeedbackOfferStore.getState().openForm(source === 'after_load' ? 'after_load' : 'menu')));
finishedLoadListeners.add((loadId) => {
  const now = Date.now();
  later((m) => m.useFeedbackOfferStore.getState().loadFinished(loadId, now));
});

fillFrameSlot('StaffConsole', lazySurface('staffConsole'));
