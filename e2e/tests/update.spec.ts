// Updates in the real app: a second build of the same source at a higher version is
// packaged and signed with a throwaway key (which this development build trusts), offered
// by the backend stand-in, downloaded, verified, installed under the user's data folder
// and started in place of the running app. A package with a bad signature is refused and
// the running version is left as it was; the running version itself is never offered.
import { test, expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { backend as hook, signUp } from '../support/dispatcher';
import { APP_BINARY, RunningApp, launchApp, newProfile, processState, until, type Profile } from '../support/app';
import { scaled } from '../support/time';

const ROOT = resolve(__dirname, '../..');
// The key file that config/devstack.json names; the build trusts it instead of the real key.
const KEY_DIR = join(ROOT, '.run/update-test-key');
const NEXT_BINARY = join(dirname(APP_BINARY), 'rozeviz_next');
const NEXT_VERSION = '99.0.0';

let work: string;
let goodPackage: string;
let badSignature: string;
const apps: RunningApp[] = [];
// Profiles into which a version may have been installed and started.
const installs: Profile[] = [];

test.beforeAll(() => {
  test.setTimeout(scaled(120_000));
  work = mkdtempSync(join(tmpdir(), 'rozeviz-update-'));
  execFileSync(join(ROOT, 'scripts/update-test-key'), [KEY_DIR]);
  goodPackage = execFileSync(join(ROOT, 'scripts/package'), [NEXT_BINARY, NEXT_VERSION, work, join(KEY_DIR, 'update.key')], {
    encoding: 'utf8',
  }).trim();
  // A real signature by the trusted key, of something else.
  const other = join(work, 'other.bin');
  writeFileSync(other, 'not the package');
  execFileSync('minisign', ['-S', '-s', join(KEY_DIR, 'update.key'), '-m', other, '-x', `${other}.minisig`]);
  badSignature = readFileSync(`${other}.minisig`, 'utf8');
});

test.afterEach(async () => {
  for (const app of apps.splice(0)) await app.stop();
  // The installed version is not our child: it is found by its program and stopped by its id.
  for (const profile of installs.splice(0)) {
    const pid = installedPid(profile);
    if (pid !== undefined) await stopByPid(pid);
  }
  await hook('DELETE', '/devstack/v1/releases');
});

function publish(version: string, signature: string, extra: Record<string, unknown> = {}) {
  return hook('POST', '/devstack/v1/releases', {
    version,
    notes: 'Faster fields\nFewer surprises',
    published: true,
    package_file: goodPackage,
    signature,
    ...extra,
  });
}

async function start(profile?: Profile): Promise<{ app: RunningApp; page: Page }> {
  const app = await launchApp({ profile });
  apps.push(app);
  const page = await app.page('index.html');
  return { app, page };
}

async function openUpdateDialog(page: Page, version = NEXT_VERSION) {
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await page.getByRole('menuitem', { name: `Update to v${version}` }).click();
  const dialog = page.getByRole('dialog', { name: 'Update available' });
  await expect(dialog).toBeVisible();
  return dialog;
}

/**
 * The exit status of a process that has ended. Its end is read from /proc as well as from
 * the runner, which does not always reap it in time.
 */
async function processEnded(app: RunningApp): Promise<number | null> {
  const pid = app.proc.pid!;
  return until('the old version to end', 60_000, async () => {
    if (app.proc.exitCode !== null) return app.proc.exitCode;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      return app.proc.exitCode ?? undefined; // reaped in between
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields[0] !== 'Z') return undefined;
    // Field 52 of the whole line, the wait status; the exit code is its second byte.
    return (Number(fields[49]) >> 8) & 0xff;
  });
}

/** Stops a process that is not our child: asked first, then killed; whoever reaps it. */
async function stopByPid(pid: number) {
  const gone = () => ['Z', 'X', undefined].includes(processState(pid));
  for (const [signal, waitMs] of [['SIGTERM', 10_000], ['SIGKILL', 5_000]] as const) {
    try {
      process.kill(pid, signal);
    } catch {
      return; // already gone
    }
    const deadline = Date.now() + waitMs;
    while (!gone() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    if (gone()) return;
  }
}

const dataHome = (profile: Profile) => join(profile.home, '.local/share');

/** The process running the installed version: not our child, found by its program. */
function installedPid(profile: Profile): number | undefined {
  const program = join(dataHome(profile), 'rozeviz/versions', NEXT_VERSION, 'rozeviz');
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === program) return Number(entry);
    } catch {
      // not ours to read, or gone
    }
  }
  return undefined;
}

test('an offered, signed, newer package installs and the app comes back as the new version, still signed in', async () => {
  test.setTimeout(scaled(180_000));
  await publish(NEXT_VERSION, readFileSync(`${goodPackage}.minisig`, 'utf8'));
  const profile = newProfile();
  installs.push(profile);
  const { app, page } = await start(profile);
  await signUp(page, `update-${Date.now()}@example.test`);
  await page.evaluate(() => (window as any).__SHELL__.invoke('set_close_to_tray', { enabled: false }));
  await page.evaluate(() =>
    (window as any).__SHELL__.invoke('set_shortcut', { action: 'show_main', accelerator: 'Ctrl+Shift+F9' }),
  );

  const dialog = await openUpdateDialog(page);
  await expect(dialog.getByText(`v${NEXT_VERSION} is out. You're on v0.9.3.`)).toBeVisible();
  await expect(dialog.getByTestId('update-notes')).toHaveText('Faster fields\nFewer surprises');
  await page.screenshot({ path: test.info().outputPath('update-offer.png') });

  // Every progress event the page hears, in order.
  const progress: Array<{ downloaded: number; total: number | null }> = [];
  page.on('console', (msg) => {
    if (msg.text().startsWith('progress ')) progress.push(JSON.parse(msg.text().slice('progress '.length)));
  });
  await page.evaluate(() =>
    (window as any).__SHELL__.listen('update:progress', (r: { payload: unknown }) => console.log(`progress ${JSON.stringify(r.payload)}`)),
  );
  await dialog.getByRole('button', { name: 'Update now' }).click();
  expect(await processEnded(app)).toBe(0);

  const size = readFileSync(goodPackage).length;
  expect(progress.length).toBeGreaterThan(0);
  // The old process restarts as soon as the install is done, so on a busy machine the last
  // progress events can still be on their way to the page when it ends (the native tests
  // check that the last one names the whole package): every event heard names the package's
  // size and counts upward, never past it.
  expect(progress.every((p) => p.total === size && p.downloaded <= size)).toBe(true);
  expect(progress.every((p, i) => i === 0 || p.downloaded > progress[i - 1].downloaded)).toBe(true);

  const root = join(dataHome(profile), 'rozeviz');
  expect(readlinkSync(join(root, 'current'))).toBe(`versions/${NEXT_VERSION}`);
  expect(readFileSync(join(dataHome(profile), 'applications/rozeviz.desktop'), 'utf8')).toContain(
    `Exec="${join(root, 'current/rozeviz')}"`,
  );

  // The new version took over the same debugging port (the old one's socket is not
  // handed down to it).
  await until('the installed version', 30_000, async () => installedPid(profile));
  const next = new RunningApp(app.proc, profile, app.port);
  const nextPage = await next.page('index.html');
  expect(await nextPage.evaluate(() => (window as any).__SHELL__.getVersion())).toBe(NEXT_VERSION);
  await expect(nextPage.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  await expect(nextPage.getByRole('dialog', { name: 'Sign In' })).toHaveCount(0);
  // The preferences set in the old version, as the new one reads them.
  const shortcuts = await nextPage.evaluate(() => (window as any).__SHELL__.invoke('get_shortcuts'));
  expect(shortcuts.close_to_tray).toBe(false);
  expect(shortcuts.bindings).toContainEqual(expect.objectContaining({ action: 'show_main', accelerator: 'Ctrl+Shift+F9' }));
  // Its settings name it, and the release it now runs is no longer offered.
  await nextPage.getByRole('button', { name: 'Account and settings' }).click();
  await expect(nextPage.getByRole('menuitem', { name: 'Settings' })).toBeVisible();
  await expect(nextPage.getByRole('menuitem', { name: /^Update to/ })).toHaveCount(0);
  await nextPage.getByRole('menuitem', { name: 'Settings' }).click();
  await expect(nextPage.getByText(`RozevIZ v${NEXT_VERSION}`)).toBeVisible();
  await nextPage.screenshot({ path: test.info().outputPath('updated-settings.png') });
  // Started as the installed version, nothing of another version is left.
  expect(readdirSync(join(root, 'versions'))).toEqual([NEXT_VERSION]);
  await next.browser?.close();
});

test('a package with a bad signature is refused and the running version goes on untouched; the running version is never offered', async () => {
  test.setTimeout(scaled(120_000));
  await publish(NEXT_VERSION, badSignature, { sized: false });
  const profile = newProfile();
  const { app, page } = await start(profile);
  await signUp(page, `refuse-${Date.now()}@example.test`);

  const dialog = await openUpdateDialog(page);
  await dialog.getByRole('button', { name: 'Update now' }).click();
  await expect(dialog.getByRole('alert')).toHaveText(
    'Could not install the update: the signature does not match the package. If this keeps happening, download the latest installer from our website.',
  );
  await expect(dialog.getByRole('button', { name: 'Update now' })).toBeEnabled();
  await page.screenshot({ path: test.info().outputPath('update-refused.png') });
  expect(app.proc.exitCode).toBeNull();
  expect(await page.evaluate(() => (window as any).__SHELL__.getVersion())).toBe('0.9.3');
  const root = join(dataHome(profile), 'rozeviz');
  expect(existsSync(join(root, 'current'))).toBe(false);
  expect(existsSync(join(root, 'versions')) ? readdirSync(join(root, 'versions')) : []).toEqual([]);

  // Only the running version on offer: neither the page nor the updater takes it.
  await hook('DELETE', '/devstack/v1/releases');
  await publish('0.9.3', readFileSync(`${goodPackage}.minisig`, 'utf8'));
  expect(await page.evaluate(() => (window as any).__SHELL__.invoke('install_update', {}))).toBe(false);
  await page.reload();
  await expect(page.getByRole('button', { name: 'Account and settings' })).toBeVisible();
  await page.getByRole('button', { name: 'Account and settings' }).click();
  await expect(page.getByRole('menuitem', { name: 'Settings' })).toBeVisible();
  await expect(page.getByRole('menuitem', { name: /^Update to/ })).toHaveCount(0);
});

test('a signed package offered under another version than it was signed as is refused before anything is unpacked', async () => {
  test.setTimeout(scaled(120_000));
  // The genuine 99.0.0 package and its signature, published as 99.0.1.
  await publish('99.0.1', readFileSync(`${goodPackage}.minisig`, 'utf8'));
  const profile = newProfile();
  const { app, page } = await start(profile);
  await signUp(page, `rollback-${Date.now()}@example.test`);

  const dialog = await openUpdateDialog(page, '99.0.1');
  await dialog.getByRole('button', { name: 'Update now' }).click();
  await expect(dialog.getByRole('alert')).toHaveText(
    `Could not install the update: the package is signed as "rozeviz ${NEXT_VERSION} linux-x86_64", not as version 99.0.1 for linux-x86_64. If this keeps happening, download the latest installer from our website.`,
  );
  expect(app.proc.exitCode).toBeNull();
  expect(await page.evaluate(() => (window as any).__SHELL__.getVersion())).toBe('0.9.3');
  const root = join(dataHome(profile), 'rozeviz');
  expect(existsSync(join(root, 'current'))).toBe(false);
  expect(existsSync(join(root, 'versions')) ? readdirSync(join(root, 'versions')) : []).toEqual([]);
  expect(existsSync(join(dataHome(profile), 'applications/rozeviz.desktop'))).toBe(false);
  // Nothing of the download is left.
  expect(readdirSync(root)).toEqual([]);
});
