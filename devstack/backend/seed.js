// The one account a local run starts with, so that `make run` can be signed into at once.
// Development only: the password is printed, and only file-backed runs are seeded.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { hashPassword } from './crypto.js';
import { now, one, run, saveDatabase, transaction } from './db.js';
import { TABLES } from './tables.js';

// Weeks of saved calls for the development account (made by seed/make-history.mjs).
const HISTORY_FILE = new URL('../seed/history.json', import.meta.url);

/**
 * Gives the account the sample history, dated back from now; answers how many loads went
 * in. With a count, the file's loads are repeated (or cut) to that many.
 */
export function seedHistory(db, user, { save = true, count } = {}) {
  const file = JSON.parse(readFileSync(HISTORY_FILE, 'utf8')).loads;
  const loads = Number.isInteger(count) && count >= 0 ? Array.from({ length: count }, (_, i) => file[i % file.length]) : file;
  const at = Date.now();
  const allowed = new Set(TABLES.loads.columns);
  transaction(db, () => {
    for (const load of loads) {
      const created = new Date(at - load.age_minutes * 60_000).toISOString();
      const row = { id: randomUUID(), user_id: user.id, captured_by_email: user.email, created_at: created, updated_at: created };
      for (const [column, value] of Object.entries(load)) {
        if (!allowed.has(column) || column in row) continue;
        row[column] = TABLES.loads.json.includes(column) && value !== null ? JSON.stringify(value) : value;
      }
      const columns = Object.keys(row);
      run(
        db,
        `INSERT INTO loads (${columns.join(', ')}) VALUES (${columns.map((c) => `:${c}`).join(', ')})`,
        Object.fromEntries(columns.map((c) => [`:${c}`, row[c]])),
      );
    }
  });
  if (save) saveDatabase(db);
  return loads.length;
}

export const DEV_ACCOUNT = Object.freeze({ email: 'dispatcher@example.test', password: 'dispatch123' });

export async function seedDevelopmentAccount(db) {
  const exists = one(db, 'SELECT id FROM users WHERE email = :email', { ':email': DEV_ACCOUNT.email });
  if (!exists) {
    const at = now();
    const id = randomUUID();
    run(
      db,
      `INSERT INTO users (id, email, password_hash, email_confirmed_at, created_at, updated_at)
       VALUES (:id, :email, :hash, :at, :at, :at)`,
      { ':id': id, ':email': DEV_ACCOUNT.email, ':hash': await hashPassword(DEV_ACCOUNT.password), ':at': at },
    );
    // A new account starts with a history; one kept from an earlier run keeps its own.
    seedHistory(db, { id, email: DEV_ACCOUNT.email }, { save: false });
    saveDatabase(db);
  }
  console.log(
    `${new Date().toISOString()} backend development account: ${DEV_ACCOUNT.email} / ${DEV_ACCOUNT.password} ` +
      '(local stand-in only)',
  );
}
