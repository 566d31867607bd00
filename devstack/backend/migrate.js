#!/usr/bin/env node
// Applies backend/migrations to a PostgreSQL server, the hosted instance's included:
// only the migrations not applied yet (the ledger is migrations.applied), each in its own
// transaction, in order. It never applies the local platform shim.
//   node devstack/backend/migrate.js "$DATABASE_URL"
import pg from 'pg';
import { applyMigrations, poolDatabase } from './db.js';

const url = process.argv[2] ?? process.env.DATABASE_URL;
if (!url) {
  console.error('usage: node devstack/backend/migrate.js postgres://USER:PASSWORD@HOST:PORT/DATABASE (or set DATABASE_URL)');
  process.exit(2);
}
const db = poolDatabase(new pg.Pool({ connectionString: url, max: 1 }));
try {
  const applied = await applyMigrations(db);
  console.log(applied.length ? `migrate: applied ${applied.join(', ')}` : 'migrate: the database is up to date');
} catch (err) {
  console.error(`migrate: ${err.message}`);
  process.exitCode = 1;
} finally {
  await db.close();
}
