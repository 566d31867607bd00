// Stops and starts the local stand-ins by the PIDs devstack/start recorded, so that a spec
// can take the backend or the speech service away from the running app and bring it back.
// The backend normally keeps its database in memory; a spec that restarts it first moves
// it onto a data folder of its own, and at the end puts an empty in-memory one back.
import { spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { processState, until } from './app';
import { BACKEND, SPEECH } from './ports';

const DEVSTACK = resolve(__dirname, '../../devstack');

export type StandIn = 'backend' | 'speech';

/** The run folder of devstack/start: where the PIDs and logs are. */
export function runDir(): string {
  if (process.env.DEVSTACK_RUN_DIR) return process.env.DEVSTACK_RUN_DIR;
  if (process.env.ROZEVIZ_SESSION_DIR) return join(process.env.ROZEVIZ_SESSION_DIR, 'devstack');
  return resolve(DEVSTACK, '../.run/devstack');
}

const pidFile = (name: StandIn) => join(runDir(), `${name}.pid`);
const health = (name: StandIn) => `${name === 'backend' ? BACKEND : SPEECH}/health`;

function recordedPid(name: StandIn): number | undefined {
  try {
    const pid = Number(readFileSync(pidFile(name), 'utf8').trim());
    if (!Number.isInteger(pid) || pid <= 0) return undefined;
    // Only while it still is this checkout's stand-in (a PID may be used again).
    const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
    return cmdline.includes(`${DEVSTACK}/${name}/server.js`) ? pid : undefined;
  } catch {
    return undefined;
  }
}

async function answers(url: string): Promise<boolean> {
  try {
    return (await fetch(url)).ok;
  } catch {
    return false;
  }
}

/** Stops the stand-in by its recorded PID and waits until its port no longer answers. */
export async function stopStandIn(name: StandIn): Promise<void> {
  const pid = recordedPid(name);
  if (pid !== undefined) {
    process.kill(pid, 'SIGTERM');
    await until(`${name} (PID ${pid}) to end`, 15_000, async () => (['Z', 'X', undefined].includes(processState(pid)) ? true : undefined));
  }
  await until(`${name} to stop answering`, 15_000, async () => ((await answers(health(name))) ? undefined : true));
}

/** Starts the stand-in as devstack/start does (same secret, log and PID file) and waits for it. */
export async function startStandIn(name: StandIn, env: Record<string, string> = {}): Promise<void> {
  const log = openSync(join(runDir(), `${name}.log`), 'a');
  const child = spawn(process.execPath, [`${DEVSTACK}/${name}/server.js`], {
    detached: true,
    stdio: ['ignore', log, log],
    env: { ...process.env, DEVSTACK_DATA_DIR: '', ...env },
  });
  closeSync(log);
  child.unref();
  writeFileSync(pidFile(name), `${child.pid}\n`);
  await until(`${name} to answer`, 180_000, async () => ((await answers(health(name))) ? true : undefined));
}

/**
 * A backend that a spec may stop and start again without losing its database: the
 * in-memory one is replaced by one on a data folder. `restore` puts an empty in-memory
 * backend back, as the run started it.
 */
export async function restartableBackend() {
  const dataDir = mkdtempSync(join(tmpdir(), 'rozeviz-backend-'));
  const onDisk = { DEVSTACK_DATA_DIR: dataDir };
  await stopStandIn('backend');
  await startStandIn('backend', onDisk);
  return {
    stop: () => stopStandIn('backend'),
    start: () => startStandIn('backend', onDisk),
    async restore() {
      await stopStandIn('backend');
      await startStandIn('backend');
    },
  };
}
