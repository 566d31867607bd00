#!/usr/bin/env node
// Backend stand-in on 127.0.0.1:$DEVSTACK_BACKEND_PORT (default 54321).
//   DEVSTACK_DATA_DIR         keep the database (a PGlite data directory) here; in memory without it
//   DEVSTACK_HOOK_SECRET      the secret the test hooks (/devstack/v1) require; a new one per start without it
//   DEVSTACK_JWT_SECRET       the secret that signs access tokens (a development default)
//   DEVSTACK_ANON_KEY         the public client key the pages send (default devstack-anon-key)
//   DEVSTACK_ACCESS_TOKEN_TTL lifetime of an access token in seconds (default 3600)
import { runServer } from '../lib/http.js';
import { DEFAULT_CONFIG, createBackend, newHookSecret } from './app.js';
import { openDatabase } from './db.js';
import { seedDevelopmentAccount } from './seed.js';

function positiveInteger(name, fallback) {
  const raw = process.env[name];
  if (raw === undefined || raw.trim() === '') return fallback;
  const value = Number(raw);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} must be a whole number of seconds above 0, not "${raw}".`);
  return value;
}

await runServer({
  service: 'backend',
  envVar: 'DEVSTACK_BACKEND_PORT',
  defaultPort: 54321,
  createServer: async () => {
    const started = performance.now();
    const dataDir = process.env.DEVSTACK_DATA_DIR?.trim() || undefined;
    const db = await openDatabase({ dataDir });
    const fromEnv = process.env.DEVSTACK_HOOK_SECRET?.trim();
    const config = {
      anonKey: process.env.DEVSTACK_ANON_KEY?.trim() || DEFAULT_CONFIG.anonKey,
      jwtSecret: process.env.DEVSTACK_JWT_SECRET || DEFAULT_CONFIG.jwtSecret,
      accessTokenTtl: positiveInteger('DEVSTACK_ACCESS_TOKEN_TTL', DEFAULT_CONFIG.accessTokenTtl),
      hookSecret: fromEnv || newHookSecret(),
    };
    if (dataDir) {
      console.log(`${new Date().toISOString()} backend keeps its database in ${dataDir}`);
      await seedDevelopmentAccount(db);
    } else {
      console.log(`${new Date().toISOString()} backend keeps its database in memory`);
    }
    // Printed only when nobody handed it in: whoever started this process by hand needs it.
    if (!fromEnv) console.log(`${new Date().toISOString()} backend test-hook secret: ${config.hookSecret}`);
    const server = await createBackend({ db, config });
    console.log(`${new Date().toISOString()} backend database ready with migrations in ${Math.round(performance.now() - started)} ms`);
    return server;
  },
});
