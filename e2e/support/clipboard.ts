// Reads the X clipboard the way another program on the desktop would.
import { execFileSync } from 'node:child_process';
import { scaled } from './time';

// Until the app has claimed the selection nobody owns it, and xclip says so with
// "target STRING not available" and a failing exit. Polls treat that as "not
// yet" instead of failing the whole wait on its first try.
export function readClipboard(): string {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], {
      encoding: 'utf8',
      timeout: scaled(5000),
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return '';
  }
}
