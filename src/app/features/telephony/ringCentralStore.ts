// The page's telephony state: the dispatcher's call settings (kept in local storage) and
// what the watch is doing right now (never stored).
import { create } from 'zustand';
import { STORAGE_KEYS, readJson, writeJson } from '../../../core/storage';
import type { ConnectionStatus } from './connection';

export type CallMode = 'off' | 'ask' | 'always';

export interface RingCentralSettings {
  mode: CallMode;
  ownDeviceId: string | null;
  popup: boolean;
}

export interface CallPrompt {
  kind: 'device' | 'capture';
  sessionId: string;
  deviceId?: string;
  label: string;
}

interface RingCentralRuntime {
  status: ConnectionStatus;
  activeSessionId: string | null;
  recordingLabel: string | null;
  prompt: CallPrompt | null;
  notThisPc: string[];
}

interface RingCentralActions {
  setMode(mode: CallMode): void;
  setPopup(on: boolean): void;
  setOwnDeviceId(id: string | null): void;
  setStatus(status: ConnectionStatus): void;
  setActive(sessionId: string | null, label?: string | null): void;
  setPrompt(prompt: CallPrompt | null): void;
  markNotThisPc(deviceId: string): void;
  forgetDevice(): void;
}

export type RingCentralState = RingCentralSettings & RingCentralRuntime & RingCentralActions;

export function readRingCentralSettings(): RingCentralSettings {
  const raw = readJson<unknown>(STORAGE_KEYS.ringCentral, {});
  const v = raw && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  return {
    mode: v.mode === 'off' || v.mode === 'ask' || v.mode === 'always' ? v.mode : 'ask',
    ownDeviceId: typeof v.ownDeviceId === 'string' && v.ownDeviceId !== '' ? v.ownDeviceId : null,
    popup: v.popup !== false,
  };
}

function persist(settings: RingCentralSettings): void {
  writeJson(STORAGE_KEYS.ringCentral, settings);
}

function initialRuntime(): RingCentralRuntime {
  return { status: { state: 'off' }, activeSessionId: null, recordingLabel: null, prompt: null, notThisPc: [] };
}

export const useRingCentralStore = create<RingCentralState>()((set, get) => {
  const settings = (): RingCentralSettings => {
    const s = get();
    return { mode: s.mode, ownDeviceId: s.ownDeviceId, popup: s.popup };
  };
  const change = (patch: Partial<RingCentralSettings>) => {
    const next = { ...settings(), ...patch };
    persist(next);
    set(next);
  };
  return {
    ...readRingCentralSettings(),
    ...initialRuntime(),
    setMode: (mode) => change({ mode }),
    setPopup: (popup) => change({ popup }),
    setOwnDeviceId: (ownDeviceId) => change({ ownDeviceId }),
    setStatus: (status) => set({ status }),
    setActive: (sessionId, label = null) =>
      set({ activeSessionId: sessionId, recordingLabel: sessionId === null ? null : label }),
    setPrompt: (prompt) => set({ prompt }),
    markNotThisPc: (deviceId) => {
      if (!get().notThisPc.includes(deviceId)) set({ notThisPc: [...get().notThisPc, deviceId] });
    },
    forgetDevice: () => {
      change({ ownDeviceId: null });
      set({ notThisPc: [] });
    },
  };
});

export function resetRingCentralStoreForTests(): void {
  useRingCentralStore.setState({ ...readRingCentralSettings(), ...initialRuntime() });
}

if (typeof window !== 'undefined') {
  // Another window of the page's origin changed the settings: take them, keep the runtime.
  window.addEventListener('storage', (event) => {
    if (event.key === STORAGE_KEYS.ringCentral || event.key === null)
      useRingCentralStore.setState(readRingCentralSettings());
  });
}
