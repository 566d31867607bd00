import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import { scaled } from './time.js';

const devstack = fileURLToPath(new URL('..', import.meta.url));
const SERVICES = ['backend', 'speech', 'model', 'tiles', 'telephony'];

async function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => server.once('listening', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Running, not merely unreaped: a zombie's command line is empty.
function alive(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8') !== '';
  } catch {
    return false;
  }
}

async function stackEnv() {
  const runDir = mkdtempSync(join(tmpdir(), 'devstack-run-'));
  return {
    runDir,
    env: {
      ...process.env,
      DEVSTACK_HOOK_SECRET: '',
      DEVSTACK_DATA_DIR: '',
      DEVSTACK_RUN_DIR: runDir,
      DEVSTACK_BACKEND_PORT: String(await freePort()),
      DEVSTACK_SPEECH_PORT: String(await freePort()),
      DEVSTACK_MODEL_PORT: String(await freePort()),
      DEVSTACK_TILES_PORT: String(await freePort()),
      DEVSTACK_TELEPHONY_PORT: String(await freePort()),
    },
  };
}

// Start waits for the stand-ins' answers up to its own bound and says which one lagged;
// the call is cut off only well after that (five stand-ins, migrations on PGlite).
const START_BOUND_MS = scaled(30_000);

function run(script, env) {
  return spawnSync(join(devstack, script), [], {
    env: { ...env, DEVSTACK_START_TIMEOUT_MS: String(START_BOUND_MS) },
    encoding: 'utf8',
    timeout: START_BOUND_MS + scaled(15_000),
  });
}

describe('devstack start and stop', () => {
  const cleanups = [];
  after(() => {
    for (const cleanup of cleanups) cleanup();
  });

  it('starts the stand-ins, leaves them alone when started again, and stops exactly them', async () => {
    const { runDir, env } = await stackEnv();
    cleanups.push(() => {
      run('stop', env);
      rmSync(runDir, { recursive: true, force: true });
    });

    const first = run('start', env);
    assert.equal(first.status, 0, first.stderr);
    assert.match(first.stdout, new RegExp(`backend  http://127\\.0\\.0\\.1:${env.DEVSTACK_BACKEND_PORT}`));
    assert.match(first.stdout, new RegExp(`speech   ws://127\\.0\\.0\\.1:${env.DEVSTACK_SPEECH_PORT}/v1/listen`));
    const pids = SERVICES.map((name) => Number(readFileSync(join(runDir, `${name}.pid`), 'utf8')));
    assert.ok(pids.every(alive));
    const health = await fetch(`http://127.0.0.1:${env.DEVSTACK_MODEL_PORT}/health`);
    assert.equal(health.status, 200);
    // The run's hook secret: made by start, readable by this user only, and the one the backend wants.
    const secretFile = join(runDir, 'hook-secret');
    const secret = readFileSync(secretFile, 'utf8').trim();
    assert.equal(statSync(secretFile).mode & 0o777, 0o600);
    const hook = (value) =>
      fetch(`http://127.0.0.1:${env.DEVSTACK_BACKEND_PORT}/devstack/v1/codes?email=a@example.test`, { headers: { 'X-Devstack-Secret': value } });
    assert.equal((await hook(secret)).status, 200);
    assert.equal((await hook('guess')).status, 401);

    const second = run('start', env);
    assert.equal(second.status, 0, second.stderr);
    assert.match(second.stdout, /backend is already running/);
    assert.equal(readFileSync(secretFile, 'utf8').trim(), secret);
    assert.deepEqual(
      SERVICES.map((name) => Number(readFileSync(join(runDir, `${name}.pid`), 'utf8'))),
      pids,
    );

    assert.equal(run('stop', env).status, 0);
    assert.ok(!pids.some(alive));
    assert.ok(SERVICES.every((name) => !existsSync(join(runDir, `${name}.pid`))));
    const again = run('stop', env);
    assert.equal(again.status, 0, again.stderr);
  });

  it('fails with the reason and leaves nothing running when a port is taken', async () => {
    const { runDir, env } = await stackEnv();
    const blocker = net.createServer().listen(Number(env.DEVSTACK_BACKEND_PORT), '127.0.0.1');
    cleanups.push(() => {
      blocker.close();
      run('stop', env);
      rmSync(runDir, { recursive: true, force: true });
    });
    await new Promise((resolve) => blocker.once('listening', resolve));

    const result = run('start', env);
    assert.equal(result.status, 1);
    assert.match(result.stderr, /backend exited during start-up/);
    assert.match(result.stderr, /is already in use; set DEVSTACK_BACKEND_PORT to a free port/);
    assert.ok(SERVICES.every((name) => !existsSync(join(runDir, `${name}.pid`))));
  });

  it('refuses an unknown service name', () => {
    const result = spawnSync(join(devstack, 'stop'), ['database'], { encoding: 'utf8' });
    assert.equal(result.status, 2);
    assert.match(result.stderr, /unknown service "database"/);
  });
});

