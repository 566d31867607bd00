// What a capture records: the page-side model of the audio source choice. A source value
// is a capture source id, or a "mic:" id with "+system" for that microphone mixed with
// what plays on the computer; the empty text means nothing is chosen.
//
// The streaming-token request that every capture start makes lives with the backend
// client: it calls the function "deepgram-token" with {source: tokenSourceFor(value)} and
// hands the answer to `readStreamingTokenAnswer`, rejecting with the client's function
// error when that gives null.
import type { AudioDevice } from '../records';

export const SYSTEM_SOURCE_ID = 'system:default';
const MIX_SUFFIX = '+system';

export type SourceKind = 'both' | 'mic' | 'system';
export type TokenSource = 'mixed' | 'system' | 'mic';

export interface ParsedSource {
  deviceId: string;
  mixSystemAudio: boolean;
}

export interface CaptureSourceChoice {
  id: SourceKind;
  title: string;
  /** Shown while the choice is available. */
  subtitle: string;
  /** One sentence under the cards for the selected choice. */
  detail: string;
  recommended: boolean;
  /** What selecting the choice stores; null when it is not available. */
  value: string | null;
  available: boolean;
  /** Why it is not available, shown in place of the subtitle. */
  reason: string | null;
}

export const NO_MICROPHONE_REASON = 'No microphone detected on this PC.';
export const NO_SYSTEM_AUDIO_REASON =
  'System audio capture needs Windows. On Linux or macOS, route it through a virtual audio cable and pick that as a microphone.';

export const SOURCE_WARNINGS = Object.freeze({
  nothing:
    'No microphone and no system audio on this PC — there is nothing to record. Plug in a mic or headset, then press Refresh.',
  micOnly:
    "System audio capture is Windows-only, so only your microphone can be recorded here. The broker's side will not be in the transcript.",
  systemOnly:
    'No microphone detected. System audio still works, so anything playing on this PC will be transcribed — but your own voice will not be.',
});

export function parseSourceValue(value: unknown): ParsedSource {
  const text = typeof value === 'string' ? value : '';
  if (text.endsWith(MIX_SUFFIX)) return { deviceId: text.slice(0, -MIX_SUFFIX.length), mixSystemAudio: true };
  return { deviceId: text, mixSystemAudio: false };
}

export function sourceValue(deviceId: string, mix: boolean): string {
  return mix ? deviceId + MIX_SUFFIX : deviceId;
}

export function sourceKind(value: unknown): SourceKind | null {
  const { deviceId, mixSystemAudio } = parseSourceValue(value);
  if (mixSystemAudio) return 'both';
  if (deviceId.startsWith('system:')) return 'system';
  if (deviceId.startsWith('mic:')) return 'mic';
  return null;
}

/** What the streaming-token request is told about the source it is for. */
export function tokenSourceFor(value: unknown): TokenSource {
  const kind = sourceKind(value);
  return kind === 'both' ? 'mixed' : kind === 'system' ? 'system' : 'mic';
}

/** The device entries worth reading: a list that is not one counts as empty, empty entries are skipped. */
function deviceEntries(devices: unknown): AudioDevice[] {
  if (!Array.isArray(devices)) return [];
  return devices.filter(
    (device): device is AudioDevice => typeof device === 'object' && device !== null && typeof device.id === 'string',
  );
}

export function listMicrophones(devices: unknown): AudioDevice[] {
  return deviceEntries(devices).filter((device) => device.device_type === 'microphone');
}

export function hasSystemAudio(devices: unknown): boolean {
  return deviceEntries(devices).some((device) => device.id === SYSTEM_SOURCE_ID);
}

/** The three choices, in the order both sides, my side, what I hear. */
export function captureSourceChoices(devices: unknown, preferredMicId: string | null | undefined): CaptureSourceChoice[] {
  const microphones = listMicrophones(devices);
  const system = hasSystemAudio(devices);
  const mic = microphones.find((device) => device.id === preferredMicId) ?? microphones[0] ?? null;
  const micName = mic && typeof mic.name === 'string' ? mic.name : '';

  return [
    {
      id: 'both',
      title: 'Both sides of the call',
      subtitle: micName ? `${micName} + everything playing on this PC` : 'Your microphone + everything playing on this PC',
      detail:
        'Records you and the broker together — your mic plus anything coming through RingCentral, Zoom, Teams or the browser.',
      recommended: mic !== null && system,
      value: mic ? sourceValue(mic.id, true) : null,
      available: mic !== null && system,
      reason: !mic ? NO_MICROPHONE_REASON : !system ? NO_SYSTEM_AUDIO_REASON : null,
    },
    {
      id: 'mic',
      title: 'Just my side',
      subtitle: micName || 'Your microphone',
      detail: "Records only your microphone. The broker's side of the call will not be in the transcript.",
      recommended: mic !== null && !system,
      value: mic ? mic.id : null,
      available: mic !== null,
      reason: mic ? null : NO_MICROPHONE_REASON,
    },
    {
      id: 'system',
      title: 'Just what I hear',
      subtitle: 'Everything playing on this PC — calls, speakers, video',
      detail: 'Records only what comes out of your speakers. Your own voice will not be in the transcript.',
      recommended: microphones.length === 0 && system,
      value: system ? SYSTEM_SOURCE_ID : null,
      available: system,
      reason: system ? null : NO_SYSTEM_AUDIO_REASON,
    },
  ];
}

/** The first available choice's value (both, mic, system), or null when none is. */
export function defaultSourceValue(devices: unknown, preferredMicId: string | null | undefined): string | null {
  return captureSourceChoices(devices, preferredMicId).find((choice) => choice.available)?.value ?? null;
}

/** What the dispatcher should know about missing sources, or null when both exist. */
export function sourceWarning(devices: unknown): string | null {
  const microphones = listMicrophones(devices).length > 0;
  const system = hasSystemAudio(devices);
  if (!microphones && !system) return SOURCE_WARNINGS.nothing;
  if (!system) return SOURCE_WARNINGS.micOnly;
  if (!microphones) return SOURCE_WARNINGS.systemOnly;
  return null;
}

export interface StreamingToken {
  token: string;
  captureId?: string;
}

/**
 * The streaming-token function's answer as the capture start uses it, or null when it
 * carries no usable token (the caller then rejects, even though the call itself worked).
 */
export function readStreamingTokenAnswer(answer: unknown): StreamingToken | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { access_token: token, capture_id: captureId } = answer as { access_token?: unknown; capture_id?: unknown };
  if (typeof token !== 'string' || token === '') return null;
  return typeof captureId === 'string' ? { token, captureId } : { token };
}
