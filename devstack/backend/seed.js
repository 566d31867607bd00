// The one account a local run starts with, so that `make run` can be signed into at once.
// Development only: the password is printed, and only file-backed runs are seeded.
import { randomUUID } from 'node:crypto';
import { hashPassword } from './crypto.js';
import { now, one, run, saveDatabase } from './db.js';

export const DEV_ACCOUNT = Object.freeze({ email: 'dispatcher@example.test', password: 'dispatch123' });

export async function seedDevelopmentAccount(db) {
  const exists = one(db, 'SELECT id FROM users WHERE email = :email', { ':email': DEV_ACCOUNT.email });
  if (!exists) {
    const at = now();
    run(
      db,
      `INSERT INTO users (id, email, password_hash, email_confirmed_at, created_at, updated_at)
       VALUES (:id, :email, :hash, :at, :at, :at)`,
      { ':id': randomUUID(), ':email': DEV_ACCOUNT.email, ':hash': await hashPassword(DEV_ACCOUNT.password), ':at': at },
    );
    saveDatabase(db);
  }
  console.log(
    `${new Date().toISOString()} backend development account: ${DEV_ACCOUNT.email} / ${DEV_ACCOUNT.password} ` +
      '(local stand-in only)',
  );
}
