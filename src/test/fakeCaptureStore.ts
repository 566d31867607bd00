// A capture store for the frame's tests: the fields the frame reads, and every operation
// a mock. `setField` and `commitFieldValue` behave like the real ones far enough for the
// widget bridge (commit trims, as a canonical form would).
import { vi } from 'vitest';
import { create } from 'zustand';
import type { CaptureFrameState } from '../app/main/captureSeam';
import type { LoadFieldKey, RozevIZData } from '../core/records';

export const LOAD_FIELD_KEYS: LoadFieldKey[] = [
  'driver_location',
  'pickup_location',
  'pickup_datetime',
  'pickup_type',
  'pickup_window',
  'delivery_location',
  'delivery_datetime',
  'delivery_type',
  'delivery_window',
  'stops',
  'commodity',
  'equipment_type',
  'trailer_instructions',
  'rate',
  'miles',
  'deadhead_miles',
  'weight',
  'additional_notes',
];

export function emptyLoad(fields: Partial<RozevIZData> = {}): RozevIZData {
  const load = Object.fromEntries(LOAD_FIELD_KEYS.map((key) => [key, ''])) as RozevIZData;
  return { ...load, ...fields };
}

export function createFakeCaptureStore(initial: Partial<CaptureFrameState> = {}) {
  const store = create<CaptureFrameState>()((set, get) => ({
    status: 'idle',
    extractedData: null,
    confidence: {},
    routeAnswer: null,
    refining: false,
    loadDevices: vi.fn(async () => {}),
    refreshLoadsList: vi.fn(async () => {}),
    onCaptureState: vi.fn(),
    onTranscriptChunk: vi.fn(),
    onTranscriptComplete: vi.fn(),
    onAudioLevel: vi.fn(),
    onCaptureError: vi.fn(),
    toggleCapture: vi.fn(),
    loadFromText: vi.fn(),
    reconcileCaptureState: vi.fn(async () => {}),
    markCopied: vi.fn(),
    setFieldValue: vi.fn((key: string, value: string) => {
      const data = get().extractedData;
      if (data) set({ extractedData: { ...data, [key]: value } });
    }),
    commitFieldValue: vi.fn((key: string) => {
      const data = get().extractedData;
      const value = data?.[key as LoadFieldKey];
      if (data && typeof value === 'string' && value.trim() !== value) {
        set({ extractedData: { ...data, [key]: value.trim() } });
      }
    }),
    ...initial,
  }));
  return store;
}

export type FakeCaptureStore = ReturnType<typeof createFakeCaptureStore>;
