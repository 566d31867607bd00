// Every event of the system: its name, its payload type and who may send it. Pages
// look names up here; a name that is not in EventPayloads cannot be sent or listened
// to through the bridge, so adding an event starts in this file.
import type { ShellEventRecord, WindowLabel } from './bridge';
import type {
  AudioLevel,
  ConfidenceMap,
  RozevIZData,
  RozevIZDataWithConfidence,
  TranscriptChunk,
  UpdateProgress,
  WidgetGeometry,
} from './records';

// ---- payloads -------------------------------------------------------------------------

export type CaptureStatePayload =
  | { running: true; deviceId: string; mixSystemAudio: boolean }
  | { running: false };

export type CheckInPayload =
  | { state: 'asking'; answerWithinSeconds: number }
  | { state: 'answered' }
  | { state: 'stopped' };

export interface TranscriptCompletePayload {
  text: string;
}

/** The main page's view of the current load, mirrored by the widget. */
export interface LoadSnapshot {
  data: RozevIZData | null;
  confidence: ConfidenceMap;
  /** The route card's last answer; its shape belongs to the route card. */
  route: unknown;
  refining: boolean;
  /** The capture status is "done" and a load exists. */
  extracted: boolean;
}

export interface FieldEdit {
  key: string;
  value: string;
}

export type NoticeKind = 'error' | 'warning' | 'info';

export interface NoticePayload {
  message: string;
  kind: NoticeKind;
  /** The notice's action is labelled "Retry". */
  retryable: boolean;
}

export interface RcStatePayload {
  prompt: { kind: 'device' | 'capture'; label: string } | null;
  /** The label of the call being recorded. */
  recording: string | null;
}

export interface PopupState {
  kind: 'device' | 'ask' | 'recording';
  label: string;
}

/** The window that is to start a capture when the toggle-recording shortcut fires. */
export type ToggleRecordingTarget = 'main' | 'widget';

export type SessionEndReason = 'replaced' | 'ended';

// ---- names ------------------------------------------------------------------------------

export const PAGE_EVENTS = {
  snapshot: 'load:snapshot',
  request: 'widget:request-load',
  edit: 'widget:field-edit',
  commit: 'widget:field-commit',
  committed: 'load:field-committed',
  openSettings: 'app:open-settings',
  copied: 'widget:copied',
  rcState: 'rc:state',
  rcAnswer: 'rc:answer',
  callPopupState: 'callprompt:state',
  callPopupRequest: 'callprompt:request',
  rcStop: 'rc:stop',
  noticeShow: 'notice:show',
  noticeClear: 'notice:clear',
  noticeRetry: 'notice:retry',
} as const satisfies Record<string, EventName>;

export const SESSION_EVENTS = {
  ended: 'session:ended',
  started: 'session:started',
  check: 'session:check',
} as const satisfies Record<string, EventName>;

export const SELECTION_EVENTS = {
  captured: 'selection:captured',
  failed: 'selection:failed',
} as const satisfies Record<string, EventName>;

export const CHECK_IN_EVENT = 'capture:check-in' satisfies EventName;
export const TOGGLE_RECORDING_EVENT = 'shortcut:toggle-recording' satisfies EventName;
export const ACCENT_EVENT = 'theme:accent' satisfies EventName;

/** Payload of each event, by name. */
export interface EventPayloads {
  // sent by the native side
  'capture:state': CaptureStatePayload;
  /** The failure text. */
  'capture:error': string;
  'transcript:chunk': TranscriptChunk;
  'transcript:complete': TranscriptCompletePayload;
  'audio:level': AudioLevel;
  'capture:check-in': CheckInPayload;
  'shortcut:toggle-recording': ToggleRecordingTarget;
  /** The selected text. */
  'selection:captured': string;
  /** Why nothing was read; also sent by the main page. */
  'selection:failed': string;
  'update:progress': UpdateProgress;
  'widget:geometry': WidgetGeometry;
  'widget:visibility': boolean;
  'app:open-settings': null;
  'load:fields': RozevIZDataWithConfidence;
  // sent by the pages
  'load:snapshot': LoadSnapshot;
  'widget:request-load': null;
  'widget:field-edit': FieldEdit;
  'widget:field-commit': FieldEdit;
  'load:field-committed': FieldEdit;
  'widget:copied': null;
  'load:reset': null;
  'notice:show': NoticePayload;
  'notice:clear': null;
  'notice:retry': null;
  'rc:state': RcStatePayload;
  /** Only exactly true counts as yes. */
  'rc:answer': boolean;
  'rc:stop': null;
  'callprompt:state': PopupState;
  'callprompt:request': null;
  'session:ended': SessionEndReason;
  'session:started': null;
  'session:check': null;
  /** "#" and six lower-case hexadecimal digits. */
  'theme:accent': string;
}

export type EventName = keyof EventPayloads;

/** Who sends an event: "native" for the shell itself, otherwise a window label. */
export type EventSender = 'native' | WindowLabel;

/** Every event with its senders and where it goes ("all" windows, or one window label). */
export const EVENT_CATALOGUE: Readonly<
  Record<EventName, { readonly senders: readonly EventSender[]; readonly to: 'all' | WindowLabel }>
> = {
  'capture:state': { senders: ['native'], to: 'all' },
  'capture:error': { senders: ['native'], to: 'all' },
  'transcript:chunk': { senders: ['native'], to: 'all' },
  'transcript:complete': { senders: ['native'], to: 'all' },
  'audio:level': { senders: ['native'], to: 'all' },
  'capture:check-in': { senders: ['native'], to: 'all' },
  'shortcut:toggle-recording': { senders: ['native'], to: 'all' },
  'selection:captured': { senders: ['native'], to: 'all' },
  'selection:failed': { senders: ['native', 'main'], to: 'all' },
  'update:progress': { senders: ['native'], to: 'all' },
  'widget:geometry': { senders: ['native'], to: 'widget' },
  'widget:visibility': { senders: ['native'], to: 'widget' },
  'app:open-settings': { senders: ['native'], to: 'main' },
  'load:fields': { senders: ['native'], to: 'all' },
  'load:snapshot': { senders: ['main'], to: 'all' },
  'widget:request-load': { senders: ['widget'], to: 'all' },
  'widget:field-edit': { senders: ['widget'], to: 'all' },
  'widget:field-commit': { senders: ['widget'], to: 'all' },
  'load:field-committed': { senders: ['main'], to: 'all' },
  'widget:copied': { senders: ['widget'], to: 'all' },
  'load:reset': { senders: ['main'], to: 'all' },
  'notice:show': { senders: ['main'], to: 'all' },
  'notice:clear': { senders: ['main'], to: 'all' },
  'notice:retry': { senders: ['widget'], to: 'all' },
  'rc:state': { senders: ['main'], to: 'all' },
  'rc:answer': { senders: ['widget', 'callprompt'], to: 'all' },
  'rc:stop': { senders: ['callprompt'], to: 'all' },
  'callprompt:state': { senders: ['main'], to: 'all' },
  'callprompt:request': { senders: ['callprompt'], to: 'all' },
  'session:ended': { senders: ['main'], to: 'all' },
  'session:started': { senders: ['main'], to: 'all' },
  'session:check': { senders: ['widget'], to: 'all' },
  'theme:accent': { senders: ['main'], to: 'all' },
};

/** All event names, in catalogue order. */
export const EVENT_NAMES = Object.keys(EVENT_CATALOGUE) as EventName[];

/**
 * True when the record came from a sender the catalogue allows for its event. Receivers
 * use it to ignore, say, a "load:snapshot" that did not come from the main window.
 */
export function fromExpectedSender(record: Pick<ShellEventRecord, 'event' | 'source'>): boolean {
  const entry = (EVENT_CATALOGUE as Partial<Record<string, { senders: readonly EventSender[] }>>)[
    record.event
  ];
  if (!entry) return false;
  const sender: EventSender = record.source === '' ? 'native' : record.source;
  return entry.senders.includes(sender);
}
