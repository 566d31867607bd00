// The databases the backend's migrations and rules are proven on: PGlite (the local
// stack's) always, and a real PostgreSQL 15 when DEVSTACK_PG_URL names a server (the test
// script starts a throwaway one). Each `open()` gives a fresh database with the platform
// shim applied and, unless told otherwise, every migration.
import { randomBytes } from 'node:crypto';
import { PGlite } from '@electric-sql/pglite';
import pg from 'pg';
import { applyMigrations, applyShim, pgliteDatabase, poolDatabase } from '../backend/db.js';

async function prepare(db, migrate) {
  await applyShim(db);
  if (migrate) await applyMigrations(db);
  return db;
}

export function engines(env = process.env) {
  const list = [
    {
      name: 'PGlite',
      async open({ migrate = true } = {}) {
        const lite = await PGlite.create();
        await lite.exec("set time zone 'UTC'");
        return prepare(pgliteDatabase(lite), migrate);
      },
    },
  ];
  const url = env.DEVSTACK_PG_URL;
  if (url) {
    list.push({
      name: 'PostgreSQL 15',
      async open({ migrate = true } = {}) {
        const name = `rules_${randomBytes(6).toString('hex')}`;
        const admin = new pg.Client({ connectionString: url });
        await admin.connect();
        await admin.query(`create database ${name}`);
        await admin.end();
        const target = new URL(url);
        target.pathname = `/${name}`;
        const pool = new pg.Pool({ connectionString: target.href, max: 4, options: '-c timezone=UTC' });
        const db = poolDatabase(pool);
        const close = db.close;
        db.close = async () => {
          await close();
          const dropper = new pg.Client({ connectionString: url });
          await dropper.connect();
          await dropper.query(`drop database if exists ${name}`);
          await dropper.end();
        };
        return prepare(db, migrate);
      },
    });
  }
  return list;
}

/** One statement as the caller, always rolled back: {allowed, rows, error}. */
export async function probe(db, caller, sql, assume) {
  const ROLLBACK = Symbol('rollback');
  let outcome;
  try {
    await db.transaction(async (q) => {
      await assume(q, caller);
      try {
        const rows = await q(sql);
        outcome = { allowed: rows.length > 0, rows, error: null };
      } catch (err) {
        outcome = { allowed: false, rows: [], error: `${err.code} ${err.message}` };
      }
      throw ROLLBACK;
    });
  } catch (err) {
    if (err !== ROLLBACK) throw err;
  }
  return outcome;
}

/** The schema of our own objects as sorted lines, to compare two databases. */
export async function schemaSnapshot(db) {
  const rows = await db.query(`
    select 'column' as kind, table_schema || '.' || table_name || '.' || column_name || ' ' || data_type || ' '
           || is_nullable || ' ' || coalesce(column_default, '') as item
    from information_schema.columns where table_schema in ('public', 'app')
    union all
    select 'constraint', conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid)
    from pg_constraint where connamespace in ('public'::regnamespace, 'app'::regnamespace)
    union all
    select 'policy', tablename || ' ' || policyname || ' ' || cmd || ' ' || array_to_string(roles, ',') || ' '
           || coalesce(qual, '') || ' ' || coalesce(with_check, '')
    from pg_policies where schemaname = 'public'
    union all
    select 'index', indexdef from pg_indexes where schemaname in ('public', 'app')
    union all
    select 'function', p.oid::regprocedure::text || ' ' || md5(pg_get_functiondef(p.oid)) || ' ' || coalesce(array_to_string(p.proacl, ','), '')
    from pg_proc p where p.pronamespace in ('public'::regnamespace, 'app'::regnamespace)
    union all
    select 'grant', grantee || ' ' || table_schema || '.' || table_name || ' ' || privilege_type
    from information_schema.role_table_grants
    where table_schema in ('public', 'app') and grantee in ('anon', 'authenticated', 'service_role')
    union all
    select 'column grant', grantee || ' ' || table_name || '.' || column_name || ' ' || privilege_type
    from information_schema.column_privileges
    where table_schema = 'public' and grantee in ('anon', 'authenticated')
    union all
    select 'trigger', tgrelid::regclass::text || ' ' || tgname from pg_trigger where not tgisinternal`);
  return rows.map((row) => `${row.kind}: ${row.item}`).sort();
}
