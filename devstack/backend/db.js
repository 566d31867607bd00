// The backend stand-in's tables live in SQLite through sql.js (WebAssembly, no native
// build). In memory unless a file is named: then the file is read at start and written
// back after every change, so that `make run` keeps its accounts across restarts.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import initSqlJs from 'sql.js';

let sqlPromise;

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  email_confirmed_at TEXT,
  last_sign_in_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'replaced')),
  recovery INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  ended_at TEXT
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE TABLE IF NOT EXISTS email_codes (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('signup', 'recovery')),
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, type)
);
CREATE TABLE IF NOT EXISTS organizations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL CHECK (length(trim(name)) > 0),
  owner_user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS organization_members (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  invited_email TEXT,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'dispatcher')),
  status TEXT NOT NULL CHECK (status IN ('invited', 'active', 'removed')),
  created_at TEXT NOT NULL,
  accepted_at TEXT,
  provisioned_at TEXT
);
CREATE INDEX IF NOT EXISTS organization_members_user ON organization_members(user_id);
CREATE INDEX IF NOT EXISTS organization_members_email ON organization_members(invited_email);
CREATE TABLE IF NOT EXISTS loads (
  id TEXT PRIMARY KEY,
  -- An organisation keeps its loads when a member's account goes (the e-mail stays).
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  org_id TEXT REFERENCES organizations(id) ON DELETE SET NULL,
  captured_by_email TEXT,
  driver_location TEXT NOT NULL DEFAULT '',
  pickup_location TEXT NOT NULL DEFAULT '',
  pickup_datetime TEXT NOT NULL DEFAULT '',
  pickup_type TEXT NOT NULL DEFAULT '',
  pickup_window TEXT NOT NULL DEFAULT '',
  delivery_location TEXT NOT NULL DEFAULT '',
  delivery_datetime TEXT NOT NULL DEFAULT '',
  delivery_type TEXT NOT NULL DEFAULT '',
  delivery_window TEXT NOT NULL DEFAULT '',
  stops TEXT NOT NULL DEFAULT '',
  commodity TEXT NOT NULL DEFAULT '',
  equipment_type TEXT NOT NULL DEFAULT '',
  trailer_instructions TEXT NOT NULL DEFAULT '',
  rate TEXT NOT NULL DEFAULT '',
  weight TEXT NOT NULL DEFAULT '',
  additional_notes TEXT NOT NULL DEFAULT '',
  miles INTEGER,
  deadhead_miles INTEGER,
  loaded_route_miles REAL,
  rate_usd REAL,
  confidence TEXT NOT NULL DEFAULT '{}',
  transcript TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL DEFAULT 'pending' CHECK (outcome IN ('pending', 'booked', 'lost')),
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'completed')),
  copied_at TEXT,
  caller_phone TEXT,
  caller_name TEXT,
  call_direction TEXT CHECK (call_direction IN ('inbound', 'outbound')),
  rc_session_id TEXT,
  loss_reason TEXT,
  loss_reason_quote TEXT,
  loss_reason_source TEXT,
  loss_note TEXT,
  call_score REAL,
  call_checks TEXT,
  call_score_skipped INTEGER,
  call_scored_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS loads_user ON loads(user_id, created_at);
CREATE INDEX IF NOT EXISTS loads_org ON loads(org_id);
`;

/**
 * @param {object} [options]
 * @param {string} [options.file] where the database is kept; in memory without one
 */
export async function openDatabase({ file } = {}) {
  sqlPromise ??= initSqlJs();
  const SQL = await sqlPromise;
  let bytes;
  if (file) {
    try {
      bytes = readFileSync(file);
    } catch (err) {
      if (err.code !== 'ENOENT') throw new Error(`cannot read the database file ${file}: ${err.message}`);
    }
  }
  const db = new SQL.Database(bytes);
  db.run('PRAGMA foreign_keys = ON');
  db.run(SCHEMA);
  db.file = file ?? null;
  return db;
}

/** Writes a file-backed database back to its file (a new file, then renamed over the old). */
export function saveDatabase(db) {
  if (!db.file) return;
  mkdirSync(dirname(db.file), { recursive: true });
  const temporary = `${db.file}.${process.pid}.tmp`;
  writeFileSync(temporary, Buffer.from(db.export()));
  renameSync(temporary, db.file);
  // export() switches foreign keys off again in sql.js.
  db.run('PRAGMA foreign_keys = ON');
}

/** The rows of a parameterised query as plain objects. */
export function all(db, sql, params = {}) {
  const statement = db.prepare(sql);
  try {
    statement.bind(params);
    const rows = [];
    while (statement.step()) rows.push(statement.getAsObject());
    return rows;
  } finally {
    statement.free();
  }
}

export function one(db, sql, params = {}) {
  return all(db, sql, params)[0] ?? null;
}

export function run(db, sql, params = {}) {
  db.run(sql, params);
  return db.getRowsModified();
}

/** Runs `work` as one transaction: all of its writes, or none of them. */
export function transaction(db, work) {
  db.run('BEGIN');
  try {
    const result = work();
    db.run('COMMIT');
    return result;
  } catch (err) {
    db.run('ROLLBACK');
    throw err;
  }
}

export function now() {
  return new Date().toISOString();
}
