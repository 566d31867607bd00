// Turns answered and ended calls into captures: learns which telephony device is this
// computer, asks or starts at once by the dispatcher's mode, and stops an automatically
// started capture when its call ends, with the caller's details handed to the load.
import { useCaptureStore } from '../../stores/captureStore';
import type { CallContextLike } from '../../../core/loads/loadRow';
import { useRingCentralStore } from './ringCentralStore';
import type { CallPrompt } from './ringCentralStore';
import type { TelephonyCallEvent } from './telephonyEvents';

export const PROMPT_LIFETIME_MS = 20_000;
export const CAPTURE_START_WAIT_MS = 20_000;

export interface CaptureControl {
  isBusy(): boolean;
  isCapturing(): boolean;
  captureId(): string | null;
  start(): Promise<void>;
  stop(): Promise<void>;
  setCallContext(context: CallContextLike): void;
  extractWhenComplete(): void;
  waitUntilLive(): Promise<'live' | 'failed'>;
}

/** Resolves "live" once the capture store is capturing, "failed" when the start gave up or after 20 s. */
export function waitUntilLive(timeoutMs = CAPTURE_START_WAIT_MS): Promise<'live' | 'failed'> {
  return new Promise((resolve) => {
    let unsubscribe: () => void = () => {};
    let timer: ReturnType<typeof setTimeout> | null = null;
    let done = false;
    const finish = (answer: 'live' | 'failed') => {
      if (done) return;
      done = true;
      unsubscribe();
      if (timer) clearTimeout(timer);
      resolve(answer);
    };
    const look = () => {
      const s = useCaptureStore.getState();
      if (s.isCapturing) finish('live');
      else if (!s.captureStarting) finish('failed');
    };
    look();
    if (done) return;
    unsubscribe = useCaptureStore.subscribe(look);
    timer = setTimeout(() => finish('failed'), timeoutMs);
  });
}

export const captureControl: CaptureControl = {
  isBusy: () => {
    const s = useCaptureStore.getState();
    return s.isCapturing || s.captureStarting;
  },
  isCapturing: () => useCaptureStore.getState().isCapturing,
  captureId: () => useCaptureStore.getState().currentCaptureId,
  // The store marks the start as under way before its first await, so waitUntilLive,
  // called right after, never mistakes a starting capture for a failed one.
  start: () => useCaptureStore.getState().toggleCapture(),
  stop: () => useCaptureStore.getState().toggleCapture(),
  setCallContext: (context) => useCaptureStore.getState().setCallContext(context),
  extractWhenComplete: () => useCaptureStore.getState().extractWhenComplete(),
  waitUntilLive: () => waitUntilLive(),
};

interface CallInfo {
  label: string;
  phone: string | null;
  name: string | null;
  direction: 'inbound' | 'outbound';
}

interface ActiveAutoCapture {
  sessionId: string;
  phase: 'starting' | 'live';
  captureId: string | null;
  endRequested: boolean;
}

export function createAutoCapture(control: CaptureControl) {
  const calls = new Map<string, CallInfo>();
  let active: ActiveAutoCapture | null = null;
  let promptTimer: ReturnType<typeof setTimeout> | null = null;
  const store = () => useRingCentralStore.getState();

  const showPrompt = (prompt: CallPrompt) => {
    if (promptTimer) clearTimeout(promptTimer);
    store().setPrompt(prompt);
    promptTimer = setTimeout(() => {
      promptTimer = null;
      if (store().prompt === prompt) store().setPrompt(null);
    }, PROMPT_LIFETIME_MS);
  };

  const clearPrompt = () => {
    if (promptTimer) clearTimeout(promptTimer);
    promptTimer = null;
    if (store().prompt) store().setPrompt(null);
  };

  const end = async (withExtraction: boolean) => {
    const ending = active;
    if (!ending) return;
    active = null;
    store().setActive(null);
    // Only the capture this call started: never one started by hand, nor a newer one.
    if (control.isCapturing() && ending.captureId !== null && control.captureId() === ending.captureId) {
      if (withExtraction) control.extractWhenComplete();
      await control.stop();
    }
  };

  const startCapture = async (sessionId: string) => {
    if (control.isBusy()) return;
    const info = calls.get(sessionId);
    const mine: ActiveAutoCapture = { sessionId, phase: 'starting', captureId: null, endRequested: false };
    active = mine;
    store().setActive(sessionId, info?.label ?? null);
    try {
      await control.start();
    } catch (err) {
      console.error('Auto-capture could not start:', err);
    }
    const outcome = await control.waitUntilLive();
    if (active !== mine) return;
    if (outcome === 'failed') {
      active = null;
      store().setActive(null);
      return;
    }
    mine.phase = 'live';
    mine.captureId = control.captureId();
    if (mine.captureId !== null && info) {
      control.setCallContext({
        captureId: mine.captureId,
        sessionId,
        phone: info.phone,
        name: info.name,
        direction: info.direction,
      });
    }
    if (mine.endRequested) await end(true);
  };

  const offer = (sessionId: string) => {
    if (control.isBusy()) return;
    const info = calls.get(sessionId);
    if (store().mode === 'always') void startCapture(sessionId);
    else showPrompt({ kind: 'capture', sessionId, label: info?.label ?? 'the caller' });
  };

  return {
    handle(event: TelephonyCallEvent): void {
      if (event.type === 'call:ended') {
        calls.delete(event.sessionId);
        if (store().prompt?.sessionId === event.sessionId) clearPrompt();
        if (active?.sessionId === event.sessionId) {
          if (active.phase === 'starting') active.endRequested = true;
          else void end(true);
        }
        return;
      }
      const { mode, ownDeviceId, notThisPc } = store();
      if (mode === 'off') return;
      const label = event.otherName || event.otherNumber || 'the caller';
      calls.set(event.sessionId, {
        label,
        phone: event.otherNumber,
        name: event.otherName,
        direction: event.direction === 'Outbound' ? 'outbound' : 'inbound',
      });
      if (!event.deviceId) return;
      if (ownDeviceId === null) {
        if (notThisPc.includes(event.deviceId)) return;
        showPrompt({ kind: 'device', sessionId: event.sessionId, deviceId: event.deviceId, label });
        return;
      }
      if (event.deviceId === ownDeviceId) offer(event.sessionId);
    },

    answer(yes: boolean): void {
      const prompt = store().prompt;
      if (!prompt) return;
      clearPrompt();
      const known = calls.has(prompt.sessionId);
      if (prompt.kind === 'device') {
        if (!prompt.deviceId) return;
        if (!yes) {
          store().markNotThisPc(prompt.deviceId);
          return;
        }
        store().setOwnDeviceId(prompt.deviceId);
        if (known) offer(prompt.sessionId);
        return;
      }
      if (yes && known) void startCapture(prompt.sessionId);
    },

    stopRecording(): void {
      if (active?.phase === 'live') void end(false);
    },

    captureEnded(): void {
      if (active && active.phase !== 'starting') {
        active = null;
        store().setActive(null);
      }
    },

    reset(): void {
      clearPrompt();
      calls.clear();
    },
  };
}

export type AutoCapture = ReturnType<typeof createAutoCapture>;
