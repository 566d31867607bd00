// The stand-in's database: PostgreSQL in process (PGlite, compiled to WebAssembly), with the
// platform shim and then backend/migrations applied at start. In memory unless a data
// directory is named: `make run` keeps one under .run/ so its accounts and loads stay.
//
// Everything else talks to a database through one small interface, the same for PGlite
// and for a real server reached with `pg` (the tests run the row rules on both):
//   query(sql, params) → rows            one statement, outside any transaction
//   transaction(async (q) => …) → value  q(sql, params) → rows, q.exec(script); rolled back on a throw
//   exec(sql)                            a script of several statements
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PGlite } from '@electric-sql/pglite';
import { poolDatabase } from '../../backend/functions/_shared/db.js';

export { poolDatabase };

export const MIGRATIONS_DIR = fileURLToPath(new URL('../../backend/migrations/', import.meta.url));
export const SHIM_FILE = fileURLToPath(new URL('./platform/shim.sql', import.meta.url));

/** The interface over a PGlite instance. */
export function pgliteDatabase(pg) {
  return {
    engine: 'pglite',
    raw: pg,
    query: async (sql, params = []) => (await pg.query(sql, params)).rows,
    transaction: (work) =>
      pg.transaction((tx) => {
        const q = async (sql, params = []) => (await tx.query(sql, params)).rows;
        q.exec = (sql) => tx.exec(sql);
        return work(q);
      }),
    exec: async (sql) => {
      await pg.exec(sql);
    },
    close: () => pg.close(),
  };
}

/** The numbered migration files, in order: [{version, name, file, sql}]. */
export function migrationFiles(dir = MIGRATIONS_DIR) {
  return readdirSync(dir)
    .filter((name) => /^\d{4}_[a-z0-9_]+\.sql$/.test(name))
    .sort()
    .map((name) => {
      const sql = readFileSync(join(dir, name), 'utf8');
      return { version: name.slice(0, 4), name, sql, checksum: createHash('sha256').update(sql).digest('hex') };
    });
}

const LEDGER = `
create schema if not exists migrations;
create table if not exists migrations.applied (
  version text primary key,
  name text not null,
  checksum text not null,
  applied_at timestamptz not null default now()
);`;

/**
 * Applies the migrations that are not applied yet, each in its own transaction, in order;
 * a second run is a no-op. Migrations are forward-only: one whose text changed after it
 * was applied stops the run with a sentence rather than leaving two schemas that differ.
 * Answers the names applied now.
 */
export async function applyMigrations(db, { files = migrationFiles(), upTo } = {}) {
  await db.exec(LEDGER);
  const applied = new Map((await db.query('select version, checksum from migrations.applied')).map((r) => [r.version, r.checksum]));
  const done = [];
  for (const migration of files) {
    if (upTo !== undefined && migration.version > upTo) break;
    if (applied.has(migration.version)) {
      if (applied.get(migration.version) !== migration.checksum) {
        throw new Error(`migration ${migration.name} was changed after it was applied; add a new migration instead.`);
      }
      continue;
    }
    try {
      await db.transaction(async (q) => {
        await q.exec(migration.sql);
        await q('insert into migrations.applied (version, name, checksum) values ($1, $2, $3)', [
          migration.version,
          migration.name,
          migration.checksum,
        ]);
      });
    } catch (err) {
      throw new Error(`migration ${migration.name} failed: ${err.message}`);
    }
    done.push(migration.name);
  }
  return done;
}

export async function applyShim(db) {
  await db.exec(readFileSync(SHIM_FILE, 'utf8'));
}

/**
 * A PGlite database with the shim and every migration applied.
 * @param {object} [options]
 * @param {string} [options.dataDir] where the database is kept; in memory without one
 */
export async function openDatabase({ dataDir } = {}) {
  if (dataDir) mkdirSync(dirname(dataDir), { recursive: true });
  const pg = await PGlite.create(dataDir ? { dataDir } : {});
  await pg.exec("set time zone 'UTC'");
  const db = pgliteDatabase(pg);
  await applyShim(db);
  await applyMigrations(db);
  return db;
}
