// The first install of a package, as a user makes it: the package unpacked anywhere, its
// install script run in a clean home, then the app started from the applications menu's
// entry (its Exec line read as a launcher reads it). The app comes up from the installed
// copy and keeps nothing of its own in the install folder.
import { test, expect } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { APP_BINARY, RunningApp, launchAndWait, launchApp, newProfile } from '../support/app';
import { scaled } from '../support/time';

const ROOT = resolve(__dirname, '../..');
const KEY_DIR = join(ROOT, '.run/update-test-key');
const VERSION = '0.9.3';

let app: RunningApp | undefined;
test.afterEach(async () => {
  await app?.stop();
  app = undefined;
});

/** A desktop entry's Exec value as a launcher splits it: string escapes, then the quoting. */
function execArgv(value: string): string[] {
  const unescaped = value.replace(/\\(.)/g, (_, c: string) => ({ n: '\n', t: '\t', r: '\r' })[c] ?? c);
  const argv: string[] = [];
  let current = '';
  let quoted = false;
  let inArg = false;
  for (let i = 0; i < unescaped.length; i++) {
    const c = unescaped[i];
    if (quoted) {
      if (c === '\\') current += unescaped[++i];
      else if (c === '"') quoted = false;
      else if (c === '%' && unescaped[i + 1] === '%') current += unescaped[++i];
      else current += c;
    } else if (c === '"') {
      quoted = inArg = true;
    } else if (c === ' ') {
      if (inArg) argv.push(current);
      current = '';
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) argv.push(current);
  return argv;
}

test('the package installs from its own script into a clean home and starts from its menu entry', async () => {
  test.setTimeout(scaled(180_000));
  const work = mkdtempSync(join(tmpdir(), 'rozeviz-install-'));
  execFileSync(join(ROOT, 'scripts/update-test-key'), [KEY_DIR]);
  const archive = execFileSync(join(ROOT, 'scripts/package'), [APP_BINARY, VERSION, work, join(KEY_DIR, 'update.key')], {
    encoding: 'utf8',
  }).trim();
  // Unpacked into a folder whose name a launcher must keep whole.
  const unpacked = join(work, 'My Downloads', 'rozeviz 100%');
  mkdirSync(unpacked, { recursive: true });
  execFileSync('tar', ['-xzf', archive, '-C', unpacked]);
  expect(readdirSync(unpacked).sort()).toEqual(['install', 'rozeviz', 'rozeviz.png']);

  const profile = newProfile();
  const installed = await launchAndWait([], profile, 60_000, join(unpacked, 'install'));
  expect(installed.stderr).toBe('');
  expect(installed.code).toBe(0);
  const dataHome = join(profile.home, '.local/share');
  const root = join(dataHome, 'rozeviz');
  expect(installed.stdout).toContain(`RozevIZ ${VERSION} is installed in ${root}.`);
  expect(readlinkSync(join(root, 'current'))).toBe(`versions/${VERSION}`);
  expect(readdirSync(join(root, 'versions', VERSION)).sort()).toEqual(['install', 'rozeviz', 'rozeviz.png']);
  expect(statSync(join(root, 'current/rozeviz')).mode & 0o111).not.toBe(0);

  const entry = readFileSync(join(dataHome, 'applications/rozeviz.desktop'), 'utf8');
  expect(entry).toContain(`\nIcon=${join(root, 'current/rozeviz.png')}\n`);
  const exec = /^Exec=(.*)$/m.exec(entry)?.[1];
  expect(exec).toBeDefined();
  const [program, ...args] = execArgv(exec!);
  expect(program).toBe(join(root, 'current/rozeviz'));

  app = await launchApp({ program, args, profile });
  const page = await app.page('index.html');
  expect(await page.evaluate(() => (window as any).__SHELL__.getVersion())).toBe(VERSION);
  await expect(page.getByRole('dialog', { name: 'Sign In' })).toBeVisible();
  await page.screenshot({ path: test.info().outputPath('installed-first-start.png') });
  // The running copy is the installed one, and its web profile is not in the install.
  expect(readlinkSync(`/proc/${app.proc.pid}/exe`)).toBe(join(root, 'versions', VERSION, 'rozeviz'));
  expect(readdirSync(root).sort()).toEqual(['current', 'versions']);
  expect(readdirSync(join(dataHome, 'rud.ozevidi.rud'))).toContain('webview');
});
