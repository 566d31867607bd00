// Where the capture-and-load store plugs into the main window's frame. The frame reads
// the capture status, forwards the native capture events and mirrors the load to the
// widget; all of that goes through `captureStore()` here. Until the load workflow's
// store is provided, an idle stand-in answers: status "idle", no load, and operations
// that do nothing.
import { create, useStore, type StoreApi } from 'zustand';
import type { CaptureStatus } from '../../core/constants';
import type { CaptureStatePayload } from '../../core/events';
import type { AudioLevel, ConfidenceMap, RozevIZData, TranscriptChunk } from '../../core/records';

/** The part of the capture-and-load store that the frame reads and calls. */
export interface CaptureFrameState {
  status: CaptureStatus;
  /** The current load's fields, or null while there is no load. */
  extractedData: RozevIZData | null;
  confidence: ConfidenceMap;
  /** The route card's last answer; its shape belongs to the route card. */
  routeAnswer: unknown;
  refining: boolean;

  loadDevices(options?: { keepSelection?: boolean }): Promise<void>;
  refreshLoadsList(): Promise<void>;
  onCaptureState(payload: CaptureStatePayload): void;
  onTranscriptChunk(chunk: TranscriptChunk): void;
  onTranscriptComplete(text: string): void;
  onAudioLevel(level: AudioLevel): void;
  onCaptureError(error: string | { message?: string }): void;
  toggleCapture(options: { askOutcome: boolean }): Promise<void> | void;
  loadFromText(text: string): Promise<void> | void;
  reconcileCaptureState(): Promise<void>;
  markCopied(): Promise<void> | void;
  setFieldValue(key: string, value: string): void;
  commitFieldValue(key: string): void;
}

export type CaptureStoreApi = StoreApi<CaptureFrameState>;

/** The stand-in: nothing is captured, so nothing changes. */
export function createIdleCaptureStore(): CaptureStoreApi {
  return create<CaptureFrameState>()(() => ({
    status: 'idle',
    extractedData: null,
    confidence: {},
    routeAnswer: null,
    refining: false,
    loadDevices: async () => {},
    refreshLoadsList: async () => {},
    onCaptureState: () => {},
    onTranscriptChunk: () => {},
    onTranscriptComplete: () => {},
    onAudioLevel: () => {},
    onCaptureError: () => {},
    toggleCapture: () => {},
    loadFromText: () => {},
    reconcileCaptureState: async () => {},
    markCopied: () => {},
    setFieldValue: () => {},
    commitFieldValue: () => {},
  }));
}

const idleStore = createIdleCaptureStore();

// Held in a store of its own so that components reading the capture state follow a
// store provided after they mounted.
const link = create<{ store: CaptureStoreApi }>()(() => ({ store: idleStore }));

/** The capture store the frame talks to right now. */
export function captureStore(): CaptureStoreApi {
  return link.getState().store;
}

/** Puts the load workflow's store in place (tests put fakes); the returned function restores the stand-in. */
export function provideCaptureStore(store: CaptureStoreApi): () => void {
  link.setState({ store });
  return () => {
    if (link.getState().store === store) link.setState({ store: idleStore });
  };
}

/** Calls `listener` whenever the provided store changes hands; gives the function that stops. */
export function onCaptureStoreChange(listener: (store: CaptureStoreApi) => void): () => void {
  return link.subscribe((state, previous) => {
    if (state.store !== previous.store) listener(state.store);
  });
}

/** Reads from the current capture store, following it when another is provided. */
export function useCaptureState<T>(selector: (state: CaptureFrameState) => T): T {
  const store = useStore(link, (state) => state.store);
  return useStore(store, selector);
}
