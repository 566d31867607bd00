#!/usr/bin/env node
// Backend stand-in on 127.0.0.1:$DEVSTACK_BACKEND_PORT (default 54321).
//   DEVSTACK_DB_FILE         keep the tables in this file (in memory without it)
//   DEVSTACK_JWT_SECRET      the secret that signs access tokens (a development default)
//   DEVSTACK_ANON_KEY        the public client key the pages send (default devstack-anon-key)
//   DEVSTACK_ACCESS_TOKEN_TTL lifetime of an access token in seconds (default 3600)
import { runServer } from '../lib/http.js';
import { DEFAULT_CONFIG, createBackend } from './app.js';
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
    const file = process.env.DEVSTACK_DB_FILE?.trim() || undefined;
    const db = await openDatabase({ file });
    const config = {
      anonKey: process.env.DEVSTACK_ANON_KEY?.trim() || DEFAULT_CONFIG.anonKey,
      jwtSecret: process.env.DEVSTACK_JWT_SECRET || DEFAULT_CONFIG.jwtSecret,
      accessTokenTtl: positiveInteger('DEVSTACK_ACCESS_TOKEN_TTL', DEFAULT_CONFIG.accessTokenTtl),
    };
    if (file) {
      console.log(`${new Date().toISOString()} backend keeps its tables in ${file}`);
      await seedDevelopmentAccount(db);
    } else {
      console.log(`${new Date().toISOString()} backend keeps its tables in memory`);
    }
    return createBackend({ db, config });
  },
});
