// The telephony watch of the main page: switches the call watch on and off with the
// signed-in user and the call mode, answers the popup's and the widget's events, and keeps
// the call popup and the widget informed. Started after the first paint (see register.ts).
import { emitEvent, isShell, listenEvent } from '../../../core/bridge';
import type { ShellListener } from '../../../core/bridge';
import type { EventName } from '../../../core/events';
import { fromExpectedSender } from '../../../core/events';
import { useAccountStore } from '../../stores/accountStore';
import { useCaptureStore } from '../../stores/captureStore';
import { registerCredentialUser } from './credentials';
import { callPopupWindow, createPopupController } from './popupController';
import type { PopupController, PopupInput } from './popupController';
import { useRingCentralStore } from './ringCentralStore';
import type { RingCentralState } from './ringCentralStore';
import { answerCallPrompt, getRingCentralService } from './service';

let controller: PopupController | null = null;

function popupInput(s: RingCentralState): PopupInput {
  return { enabled: s.popup, mode: s.mode, prompt: s.prompt, activeSessionId: s.activeSessionId, recordingLabel: s.recordingLabel };
}

export function broadcastRcState(): void {
  const { prompt, recordingLabel } = useRingCentralStore.getState();
  void emitEvent('rc:state', { prompt: prompt ? { kind: prompt.kind, label: prompt.label } : null, recording: recordingLabel }).catch(
    () => {},
  );
}

export function stopCallRecording(): void {
  controller?.stopPressed();
  getRingCentralService().autoCapture.stopRecording();
}

/** Starts the watch; the returned function ends it (the popup hides, watching stops). */
export function startRingCentralWatch(): () => void {
  const stops: (() => void)[] = [];
  const service = getRingCentralService();

  // Only the user signed in here may reach the stored login, and only while watched.
  let userId: string | null = null;
  let mode = useRingCentralStore.getState().mode;
  let changes: Promise<void> = Promise.resolve();
  let ended = false;
  const apply = (nextUser: string | null, nextMode: typeof mode, first = false) => {
    if (!first && nextUser === userId && nextMode === mode) return;
    const userChanged = first || nextUser !== userId;
    userId = nextUser;
    mode = nextMode;
    const wanted = Boolean(userId) && mode !== 'off';
    // The native side learns the new user at once, not after the old watch has wound down:
    // the settings may read the stored login as soon as the user changes. Its commands run
    // in the order they are sent, so this comes before any read of the new user's login.
    const registered =
      userChanged && isShell()
        ? registerCredentialUser(userId).catch((err) => console.error('rc_credentials_user failed:', err))
        : undefined;
    // One change at a time, in order: the old watch stops before the new one starts.
    changes = changes.then(async () => {
      await registered;
      await service.setEnabled(false);
      if (wanted && !ended) await service.setEnabled(true);
    });
  };
  apply(useAccountStore.getState().user?.id ?? null, mode, true);
  stops.push(useAccountStore.subscribe((s) => apply(s.user?.id ?? null, mode)));

  const mine = createPopupController(callPopupWindow);
  controller = mine;
  let last = useRingCentralStore.getState();
  mine.update(popupInput(last));
  stops.push(
    useRingCentralStore.subscribe((s) => {
      apply(userId, s.mode);
      mine.update(popupInput(s));
      if (s.prompt !== last.prompt || s.recordingLabel !== last.recordingLabel) broadcastRcState();
      last = s;
    }),
  );

  stops.push(
    useCaptureStore.subscribe((s, prev) => {
      if (prev.isCapturing && !s.isCapturing) service.autoCapture.captureEnded();
    }),
  );

  const listen = <E extends EventName>(event: E, handler: ShellListener<E>) => {
    void listenEvent(event, (payload, record) => {
      // Only the windows that may send an event are listened to.
      if (!ended && fromExpectedSender(record)) handler(payload, record);
    }).then((stop) => {
      if (ended) stop?.();
      else if (stop) stops.push(stop);
    });
  };
  listen('rc:answer', (payload) => answerCallPrompt(payload === true));
  listen('rc:stop', () => stopCallRecording());
  listen('callprompt:request', () => {
    const shown = controller?.current();
    if (shown) void emitEvent('callprompt:state', shown).catch(() => {});
  });
  listen('widget:request-load', () => broadcastRcState());

  return () => {
    ended = true;
    for (const stop of stops.splice(0)) stop();
    mine.update({ enabled: false, mode: 'off', prompt: null, activeSessionId: null, recordingLabel: null });
    if (controller === mine) controller = null;
    void service.setEnabled(false);
  };
}
