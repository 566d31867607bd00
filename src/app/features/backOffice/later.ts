// The stores behind the back office's doors in the main window, fetched together on
// first use: the Telegram link and the feedback offer.
export { useTelegramStore } from '../telegram/telegramStore';
export { useFeedbackOfferStore } from '../feedback/feedbackOfferStore';
