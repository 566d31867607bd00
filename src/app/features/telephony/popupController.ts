// What the call popup window shows, decided from the telephony store: a question while a
// prompt is pending, the recording notice for 6 s after an automatic capture starts.
import { emitEvent, invokeCommand, isShell } from '../../../core/bridge';
import { COMMANDS } from '../../../core/commands';
import type { PopupState } from '../../../core/events';
import type { CallMode, CallPrompt } from './ringCentralStore';

export const RECORDING_NOTICE_MS = 6_000;

export interface PopupWindow {
  show(state: PopupState): Promise<void>;
  hide(): Promise<void>;
}

const logFailure = (err: unknown) => {
  if (isShell()) console.error('Call popup failed:', err);
};

// Show and hide go through one chain: a hide decided while a show is still sending its
// state takes effect after that show, never before it.
let chain: Promise<void> = Promise.resolve();
const enqueue = (step: () => Promise<void>): Promise<void> => {
  chain = chain.then(step, step);
  return chain;
};

export const callPopupWindow: PopupWindow = {
  show: (state) =>
    enqueue(async () => {
      await emitEvent('callprompt:state', state).catch(() => {});
      await invokeCommand(COMMANDS.showCallPopup).then(() => undefined, logFailure);
    }),
  hide: () => enqueue(() => invokeCommand(COMMANDS.hideCallPopup).then(() => undefined, logFailure)),
};

export interface PopupInput {
  enabled: boolean;
  mode: CallMode;
  prompt: CallPrompt | null;
  activeSessionId: string | null;
  recordingLabel: string | null;
}

export function createPopupController(window: PopupWindow) {
  let shown: PopupState | null = null;
  let noticeSession: string | null = null;
  let noticeDismissed = false;
  let noticeTimer: ReturnType<typeof setTimeout> | null = null;

  const cancelTimer = () => {
    if (noticeTimer) clearTimeout(noticeTimer);
    noticeTimer = null;
  };
  const show = (state: PopupState) => {
    if (shown && shown.kind === state.kind && shown.label === state.label) return;
    shown = state;
    void window.show(state);
  };
  const hide = () => {
    cancelTimer();
    if (!shown) return;
    shown = null;
    void window.hide();
  };

  return {
    update(input: PopupInput): void {
      if (!input.activeSessionId) {
        noticeSession = null;
        noticeDismissed = false;
      }
      if (!input.enabled || input.mode === 'off') return hide();
      if (input.prompt) {
        cancelTimer();
        return show({ kind: input.prompt.kind === 'device' ? 'device' : 'ask', label: input.prompt.label });
      }
      if (input.mode === 'always' && input.activeSessionId && input.recordingLabel && !noticeDismissed) {
        if (noticeSession !== input.activeSessionId) {
          noticeSession = input.activeSessionId;
          cancelTimer();
          noticeTimer = setTimeout(() => {
            noticeTimer = null;
            noticeDismissed = true;
            hide();
          }, RECORDING_NOTICE_MS);
        }
        return show({ kind: 'recording', label: input.recordingLabel });
      }
      hide();
    },
    current: (): PopupState | null => shown,
    stopPressed(): void {
      if (shown?.kind === 'recording') {
        noticeDismissed = true;
        hide();
      }
    },
  };
}

export type PopupController = ReturnType<typeof createPopupController>;
