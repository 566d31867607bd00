// Starts the real app under the test session and connects to its pages over the DevTools
// protocol. Each launch gets its own home and runtime folders unless a profile is shared
// (a second launch must find the first instance).
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { chromium, type Browser, type Page } from '@playwright/test';
import './hooks';
import { scaled } from './time';

const run = promisify(execFile);

export const APP_BINARY = process.env.ROZEVIZ_APP ?? resolve(__dirname, '../../build/devstack/shell/rozeviz');

export interface Profile {
  home: string;
  runtime: string;
}

export function newProfile(): Profile {
  const root = mkdtempSync(join(tmpdir(), 'rozeviz-e2e-'));
  const profile = { home: join(root, 'home'), runtime: join(root, 'runtime') };
  mkdirSync(profile.home, { recursive: true });
  mkdirSync(profile.runtime, { recursive: true, mode: 0o700 });
  return profile;
}

function appEnv(profile: Profile, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  return {
    ...process.env,
    HOME: profile.home,
    XDG_CONFIG_HOME: join(profile.home, '.config'),
    XDG_DATA_HOME: join(profile.home, '.local/share'),
    XDG_CACHE_HOME: join(profile.home, '.cache'),
    XDG_RUNTIME_DIR: profile.runtime,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    ...extra,
  };
}

/** A process's state letter from /proc ("Z" while it waits to be reaped), none once it is gone. */
export function processState(pid: number): string | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
  } catch {
    return undefined;
  }
}

async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.once('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address() as { port: number };
      srv.close(() => res(port));
    });
  });
}

// `timeoutMs` is a quiet machine's bound; the wait allows it times the run's scale.
async function until<T>(what: string, timeoutMs: number, probe: () => Promise<T | undefined>): Promise<T> {
  const deadline = Date.now() + scaled(timeoutMs);
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const v = await probe();
      if (v !== undefined) return v;
    } catch (e) {
      lastError = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
}

export class RunningApp {
  private stderrText = '';
  /**
   * The first-run tutorial covers the main window after a new user's sign-in; specs that
   * are not about it have it closed (Escape) whenever it shows. Set false before page().
   */
  autoDismissTutorial = true;
  private handled = new WeakSet<Page>();
  readonly exited: Promise<number | null>;
  browser?: Browser;

  constructor(readonly proc: ChildProcess, readonly profile: Profile, readonly port: number) {
    proc.stderr?.setEncoding('utf8');
    proc.stderr?.on('data', (d: string) => (this.stderrText += d));
    proc.stdout?.resume();
    this.exited = new Promise((res) => proc.once('exit', (code) => res(code)));
  }

  stderr(): string {
    return this.stderrText;
  }

  async connect(): Promise<Browser> {
    const url = `http://127.0.0.1:${this.port}`;
    await until('the DevTools port', 20_000, async () => {
      const r = await fetch(`${url}/json/version`);
      return r.ok ? true : undefined;
    });
    this.browser = await chromium.connectOverCDP(url, { noDefaults: true } as never);
    return this.browser;
  }

  // The page of one window, by its file name ("index.html", "widget.html", ...).
  async page(file: string): Promise<Page> {
    const browser = this.browser ?? (await this.connect());
    const page = await until(`the page ${file}`, 20_000, async () =>
      browser.contexts().flatMap((c) => c.pages()).find((p) => new URL(p.url()).pathname === `/${file}`),
    );
    await page.waitForLoadState('load');
    if (file === 'index.html' && this.autoDismissTutorial && !this.handled.has(page)) {
      this.handled.add(page);
      await page.addLocatorHandler(page.getByTestId('tutorial'), async () => {
        await page.keyboard.press('Escape');
      });
    }
    return page;
  }

  async visibility(file: string): Promise<string> {
    return (await this.page(file)).evaluate(() => document.visibilityState);
  }

  async stop(): Promise<void> {
    await this.browser?.close().catch(() => {});
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill('SIGTERM');
      const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
  }
}

// `program`: another copy of the app than the build's (an installed one).
export async function launchApp(
  opts: { args?: string[]; profile?: Profile; env?: Record<string, string>; program?: string } = {},
) {
  const profile = opts.profile ?? newProfile();
  const port = await freePort();
  const proc = spawn(opts.program ?? APP_BINARY, opts.args ?? [], {
    env: appEnv(profile, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...opts.env }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new RunningApp(proc, profile, port);
}

// A launch that is expected to end by itself (a second instance): its exit code and time.
export async function launchAndWait(args: string[], profile: Profile, timeoutMs = 15_000, program = APP_BINARY) {
  const started = Date.now();
  const proc = spawn(program, args, { env: appEnv(profile), stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  proc.stdout.setEncoding('utf8');
  proc.stdout.on('data', (d: string) => (stdout += d));
  let stderr = '';
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (d: string) => (stderr += d));
  const code = await Promise.race([
    new Promise<number | null>((res) => proc.once('exit', (c) => res(c))),
    new Promise<'timeout'>((res) => setTimeout(() => res('timeout'), scaled(timeoutMs))),
  ]);
  if (code === 'timeout') proc.kill('SIGKILL');
  return { code, ms: Date.now() - started, stdout, stderr };
}

// X11 ids of the mapped top-level windows with this exact title.
// With a process id, only that process's windows (several copies of the app may be up).
export async function visibleWindows(title: string, pid?: number): Promise<string[]> {
  try {
    const byPid = pid === undefined ? [] : ['--all', '--pid', String(pid)];
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', ...byPid, '--name', `^${title}$`]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function sendCloseRequest(windowId: string): Promise<void> {
  await run('python3', [resolve(__dirname, 'x11-close.py'), windowId]);
}

/** Calls a command through the page's injected bridge: its answer, or the rejection it got. */
export function invokeShell(page: Page, command: string, args: unknown = {}) {
  return page.evaluate(
    async ([c, a]) => {
      try {
        return { ok: true, value: await (window as any).__SHELL__.invoke(c, a) };
      } catch (e) {
        return { ok: false, error: e };
      }
    },
    [command, args] as const,
  );
}

export { until };
