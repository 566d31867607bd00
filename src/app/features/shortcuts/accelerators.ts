// Accelerator texts as the native side stores them ("Ctrl+Alt+KeyR") and as the page
// shows them ("Ctrl+Alt+R"), the combination a key press makes, and the platform words.
import type { ShortcutBinding } from '../../../core/records';

export interface PlatformWords {
  /** How the Windows (meta) key is named: "Cmd" on a Mac, else "Win". */
  superKey: 'Win' | 'Cmd';
  /** The start toggle's title. */
  startToggle: 'Start with Windows' | 'Start when you sign in';
}

export function platformWords(userAgent: string = navigator.userAgent): PlatformWords {
  return {
    superKey: userAgent.includes('Mac') ? 'Cmd' : 'Win',
    startToggle: userAgent.includes('Windows') ? 'Start with Windows' : 'Start when you sign in',
  };
}

/** Keys that only modify: pressed alone they keep the recording waiting. */
export const MODIFIER_KEYS: ReadonlySet<string> = new Set(['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS']);

export function formatAccelerator(text: string, superKey: PlatformWords['superKey'] = platformWords().superKey): string {
  return text
    .split('+')
    .map((piece) => (piece === 'Super' ? superKey : piece.replace(/^(Key|Digit|Arrow)/, '')))
    .join('+');
}

type KeyLike = Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey' | 'code'>;

export function acceleratorFromKeyEvent(event: KeyLike): string {
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (event.metaKey) parts.push('Super');
  parts.push(event.code);
  return parts.join('+');
}

/** Which failing combinations the conflict notice last showed. */
export function conflictSignature(bindings: Pick<ShortcutBinding, 'action' | 'accelerator'>[]): string {
  return bindings
    .map((b) => `${b.action}=${b.accelerator}`)
    .sort()
    .join(',');
}
