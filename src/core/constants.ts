// Timings, limits and texts that more than one screen shares. The texts are shown
// to the user as they stand.

/** Wait before the first live extraction of a capture. */
export const FIRST_EXTRACT_DELAY_MS = 400;
/** Least time from the start of one live extraction to the start of the next. */
export const LIVE_EXTRACT_SPACING_MS = 4000;
/** Added before every later live extraction: max(0, last start + spacing − now) + this. */
export const LIVE_EXTRACT_DELAY_MS = 1500;
/**
 * The longest transcript the backend's extract function reads (it answers 413 beyond).
 * A longer one is refused here instead of being sent: a call holding a word of megabytes
 * would otherwise upload it every few seconds only to be refused.
 */
export const EXTRACT_TRANSCRIPT_MAX_CHARS = 200_000;
export const TRANSCRIPT_TOO_LONG_TEXT = 'The transcript is too long to read at once.';
/** How long a capture start waits for "capture:state" before releasing its lock. */
export const START_LOCK_MS = 20000;
/** The current load is saved this long after its last change. */
export const AUTOSAVE_DELAY_MS = 1200;
/** A save that has not been answered by then is given up and kept for a later try. */
export const SAVE_TIMEOUT_MS = 20000;
/** First wait before a failed save is tried again; each further failure doubles it, up to the next. */
export const SAVE_RETRY_FIRST_MS = 5000;
export const SAVE_RETRY_MAX_MS = 60000;
/** The save line while the current load waits for the backend. */
export const NOT_SAVED_TEXT = 'Not saved yet — will retry';
export const MIN_PASSWORD_LENGTH = 6;
export const PASSWORD_MISMATCH_TEXT = "Passwords don't match";
export const PASSWORD_LENGTH_TEXT = `Password must be at least ${MIN_PASSWORD_LENGTH} characters`;
/** Digits of an e-mail code. */
export const EMAIL_CODE_LENGTH = 8;
/** Wait before an e-mail code can be sent again. */
export const RESEND_COOLDOWN_SECONDS = 60;
/** Most recent loads fetched for one dispatcher in the team console. */
export const DISPATCHER_LOADS_LIMIT = 100;
export const SESSION_CHECK_INTERVAL_MS = 30000;
/** Bars of each audio level meter (the native side sends as many). */
export const METER_BAR_COUNT = 24;
/** Bars inside the capture orb. */
export const ORB_BAR_COUNT = 14;

export type CaptureStatus = 'idle' | 'connecting' | 'listening' | 'processing' | 'done';

/** Label and style class of the title bar's capture badge; idle has no class. */
export const CAPTURE_STATUS: Readonly<Record<CaptureStatus, { readonly label: string; readonly className: string }>> = {
  idle: { label: 'Ready', className: '' },
  connecting: { label: 'Starting', className: 'is-processing' },
  listening: { label: 'Recording', className: 'is-listening' },
  processing: { label: 'Processing', className: 'is-processing' },
  done: { label: 'Complete', className: 'is-done' },
};

/** Title and subtitle of the capture screen. */
export const CAPTURE_STATUS_TEXT: Readonly<Record<CaptureStatus, { readonly title: string; readonly subtitle: string }>> = {
  idle: {
    title: 'Tap to capture a load',
    subtitle: 'Start it when your broker call does. The load fills in while you talk.',
  },
  connecting: { title: 'Starting…', subtitle: 'Opening the audio stream. Give it a second.' },
  listening: { title: 'Listening…', subtitle: 'Keep going — details lock in automatically.' },
  processing: { title: 'Wrapping up', subtitle: 'Cleaning up the details.' },
  done: { title: 'Ready to send', subtitle: 'Review the load and copy it straight to your driver.' },
};

export type CallChecklistId =
  | 'rate_asked'
  | 'rate_negotiated'
  | 'pickup_confirmed'
  | 'delivery_confirmed'
  | 'appointment_type'
  | 'freight_details'
  | 'equipment_confirmed'
  | 'accessorials_raised'
  | 'next_steps';

/** The nine steps of a good broker call, in the order they are shown. */
export const CALL_CHECKLIST: ReadonlyArray<{ readonly id: CallChecklistId; readonly label: string }> = [
  { id: 'rate_asked', label: 'Asked the rate' },
  { id: 'rate_negotiated', label: 'Negotiated' },
  { id: 'pickup_confirmed', label: 'Pinned the pickup' },
  { id: 'delivery_confirmed', label: 'Pinned the delivery' },
  { id: 'appointment_type', label: 'Checked appointment vs FCFS' },
  { id: 'freight_details', label: 'Got the freight details' },
  { id: 'equipment_confirmed', label: 'Confirmed equipment' },
  { id: 'accessorials_raised', label: 'Raised accessorials' },
  { id: 'next_steps', label: 'Closed with next steps' },
];

export type AdminSection = 'overview' | 'team' | 'activity' | 'settings' | 'dispatcher';

/** Heading of each team console section; settings has no subtitle line. */
export const ADMIN_SECTIONS: Readonly<Record<AdminSection, { readonly title: string; readonly subtitle?: string }>> = {
  overview: { title: 'Overview', subtitle: 'How your dispatchers are performing.' },
  team: { title: 'Team', subtitle: 'Add dispatchers and manage who can do what.' },
  activity: { title: 'Activity', subtitle: 'Every load your dispatchers have captured.' },
  settings: { title: 'Settings' },
  dispatcher: { title: 'Dispatcher', subtitle: '' },
};

/** The team console's navigation; a dispatcher's page is reached from the lists, not from here. */
export const ADMIN_NAV: ReadonlyArray<{ readonly id: Exclude<AdminSection, 'dispatcher'>; readonly label: string }> = [
  { id: 'overview', label: 'Overview' },
  { id: 'team', label: 'Team' },
  { id: 'activity', label: 'Activity' },
  { id: 'settings', label: 'Settings' },
];
