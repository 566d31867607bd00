// The one account a local run starts with, so that `make run` can be signed into at once.
// Development only: the password is printed, and only runs that keep their data are seeded.
import { randomUUID } from 'node:crypto';
import { hashPassword } from './crypto.js';

export const DEV_ACCOUNT = Object.freeze({ email: 'dispatcher@example.test', password: 'dispatch123' });

export async function seedDevelopmentAccount(db) {
  const hash = await hashPassword(DEV_ACCOUNT.password);
  await db.query(
    `insert into auth.users (id, email, encrypted_password, email_confirmed_at) values ($1, $2, $3, now())
     on conflict (email) do nothing`,
    [randomUUID(), DEV_ACCOUNT.email, hash],
  );
  console.log(
    `${new Date().toISOString()} backend development account: ${DEV_ACCOUNT.email} / ${DEV_ACCOUNT.password} ` +
      '(local stand-in only)',
  );
}
