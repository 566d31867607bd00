// The capture store's state and actions as its callers see them, the texts it shows, and
// its state at page start.
import type { CaptureStatus } from '../../../core/constants';
import type { CaptureStatePayload } from '../../../core/events';
import type { CallContextLike, LoadOutcome, LoadRow } from '../../../core/loads';
import type { AudioDevice, ConfidenceMap, RozevIZData, TranscriptChunk } from '../../../core/records';
import type { LoadOutcomeAnswer } from '../uiStore';

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'error';

/** The route card's answer, as far as saving needs it; the card owns the rest. */
export interface RouteAnswer {
  lane?: string;
  route?: { miles?: number | null; deadhead?: { miles?: number | null } | null } | null;
  [key: string]: unknown;
}

export interface CaptureData {
  status: CaptureStatus;
  isCapturing: boolean;
  captureStarting: boolean;
  transcriptWords: string[];
  interimText: string;
  accumulatedTranscript: string;
  extractedData: RozevIZData | null;
  confidence: ConfidenceMap;
  routeAnswer: RouteAnswer | null;
  callContext: CallContextLike | null;
  extractInFlight: boolean;
  refining: boolean;
  autoExtractEnabled: boolean;
  extractVisible: boolean;
  devices: AudioDevice[];
  devicesLoading: boolean;
  devicesError: string | null;
  selectedDeviceId: string;
  selectedMicId: string | null;
  currentCaptureId: string | null;
  currentLoadId: string | null;
  currentLoadOutcome: LoadOutcome;
  loadsList: LoadRow[];
  saveStatus: SaveStatus;
  savedAt: number | null;
  /** Loads that left the screen before the backend took their last save; they are tried again. */
  unsavedLoads: number;
}

export interface CaptureActions {
  toggleCapture(options?: { askOutcome?: boolean }): Promise<void>;
  handleExtract(): Promise<void>;
  loadFromText(text: string): Promise<void>;
  setFieldValue(key: string, value: string): void;
  commitFieldValue(key: string): void;
  newLoad(askOutcome: () => Promise<LoadOutcomeAnswer>): Promise<void>;
  resetForm(): void;
  openLoad(id: string): Promise<void>;
  saveCurrentLoad(extra?: { outcome?: LoadOutcome } | null): Promise<void>;
  /** Tries every save that is waiting for the backend now. */
  retrySaves(): Promise<void>;
  refreshLoadsList(): Promise<void>;
  toggleLoadStatus(id: string): Promise<void>;
  changeLoadOutcome(id: string, outcome: LoadOutcomeAnswer): Promise<void>;
  removeLoad(id: string): Promise<void>;
  markCopied(): void;
  setAutoExtract(on: boolean): void;
  setRouteAnswer(answer: RouteAnswer | null): void;
  setCallContext(context: CallContextLike | null): void;
  extractWhenComplete(): void;
  releaseForSignOut(): Promise<void>;
  loadDevices(options?: { keepSelection?: boolean }): Promise<void>;
  selectCaptureMode(value: string): void;
  selectMicrophone(id: string): void;
  onCaptureState(payload: CaptureStatePayload): void;
  onCaptureError(payload: unknown): void;
  onTranscriptChunk(chunk: TranscriptChunk): void;
  onTranscriptComplete(text: string): void;
  onAudioLevel(payload: unknown): void;
  reconcileCaptureState(): Promise<void>;
}

export type CaptureState = CaptureData & CaptureActions;

export const NO_SOURCE_TEXT = 'No audio source is available yet. Press Refresh devices and try again.';
export const DEVICES_ERROR_TEXT = "Could not read this PC's audio devices. Press Refresh to try again.";
export const EXTRACT_FAILED_TEXT = "Couldn't read the load. Your transcript is kept.";
export const DELETE_LOAD_CONFIRM = 'Delete this load? This cannot be undone.';

export function initialCaptureData(): CaptureData {
  return {
    status: 'idle',
    isCapturing: false,
    captureStarting: false,
    transcriptWords: [],
    interimText: '',
    accumulatedTranscript: '',
    extractedData: null,
    confidence: {},
    routeAnswer: null,
    callContext: null,
    extractInFlight: false,
    refining: false,
    autoExtractEnabled: true,
    extractVisible: false,
    devices: [],
    devicesLoading: true,
    devicesError: null,
    selectedDeviceId: '',
    selectedMicId: null,
    currentCaptureId: null,
    currentLoadId: null,
    currentLoadOutcome: 'pending',
    loadsList: [],
    saveStatus: 'idle',
    savedAt: null,
    unsavedLoads: 0,
  };
}

/** Whether the current load, as the screen shows it, is in the backend. */
export function currentLoadSaved(s: Pick<CaptureData, 'saveStatus' | 'currentLoadId'>): boolean {
  return s.saveStatus === 'saved' || (s.saveStatus === 'idle' && s.currentLoadId !== null);
}

export const UNSAVED_LOADS_TEXT = (n: number) =>
  `Not saved yet — will retry. ${n === 1 ? 'The load you finished is' : `The ${n} loads you finished are`} kept on this computer.`;
