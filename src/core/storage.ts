// The pages' local storage. All three pages share one origin and therefore one
// storage. Storage can fail (disabled, full, a corrupt profile): every accessor here
// swallows that, so the caller's default stays in force and nothing throws.
import { backendBaseUrl } from './buildSettings';

/** "sb-" + the first label of the backend host + "-auth-token": where the backend client keeps its session. */
export function backendSessionKey(baseUrl: string): string {
  let host: string;
  try {
    host = new URL(baseUrl).hostname;
  } catch {
    host = '';
  }
  return `sb-${host.split('.')[0]}-auth-token`;
}

/** Every fixed key the pages use. */
export const STORAGE_KEYS = Object.freeze({
  /** "#" and six lower-case hexadecimal digits. */
  accent: 'rozeviz.accent',
  /** "capture" or "admin". */
  appMode: 'rozeviz.appMode',
  /** "1" or "0": the team console's sample data. */
  demoData: 'rozeviz.demoData',
  /** Present while this computer is signed in; only its presence counts. */
  signedInMarker: 'sb-auth-token',
  /** The backend client's stored session. */
  backendSession: backendSessionKey(backendBaseUrl),
  /** JSON {mode, ownDeviceId, popup}. */
  ringCentral: 'rozeviz.ringcentral',
  /** JSON {routeMap}. */
  experiments: 'rozeviz.experiments',
  /** The signature of the shortcut conflicts last shown. */
  shortcutConflictsSeen: 'rozeviz.shortcutConflictsSeen',
  /** JSON {x, y}. */
  widgetPosition: 'rozeviz.widget.position',
});

/** JSON {finished, lastOfferedAt, lastSentAt, declines} of one user's feedback offer. */
export function feedbackKey(userId: string): string {
  return `rozeviz.feedback.${userId}`;
}

/** JSON list of one user's loads whose last save did not reach the backend, kept until it takes them. */
export function unsavedLoadsKey(userId: string): string {
  return `rozeviz.unsavedLoads.${userId}`;
}

/** "1" once the user closed the first-run tutorial. */
export function tutorialSeenKey(userId: string): string {
  return `lf.tutorial-seen.v2.${userId}`;
}

function storage(): Storage | null {
  try {
    // Reading the property itself throws where storage is denied.
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The stored text, or `fallback` when there is none or storage fails. */
export function readString(key: string): string | null;
export function readString(key: string, fallback: string): string;
export function readString(key: string, fallback: string | null = null): string | null {
  try {
    return storage()?.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}

/** True when the text was stored. */
export function writeString(key: string, value: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** True when the key is gone afterwards (also when it was never there). */
export function removeKey(key: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

/**
 * The stored JSON value, or `fallback` when there is none, it does not parse, storage
 * fails, or `accept` refuses it. Stored data may come from an older page version or
 * another window, so give `accept` for anything the caller relies on.
 */
export function readJson<T>(key: string, fallback: T, accept?: (value: unknown) => value is T): T {
  const text = readString(key);
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (accept && !accept(value)) return fallback;
  return value as T;
}

/** True when the value was stored; a value JSON cannot write is not stored. */
export function writeJson(key: string, value: unknown): boolean {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return text === undefined ? false : writeString(key, text);
}
