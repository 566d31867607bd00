// The one account a local run starts with, so that `make run` can be signed into at once.
// Development only: the password is printed, and only runs that keep their data are seeded.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { hashPassword } from './crypto.js';

// Weeks of saved calls for the development account (made by seed/make-history.mjs).
const HISTORY_FILE = new URL('../seed/history.json', import.meta.url);

/**
 * Gives the account the sample history, dated back from now; answers how many loads went
 * in. With a count, the file's loads are repeated (or cut) to that many. `q` runs one
 * statement as the database's owner (a query function, or a transaction's).
 */
export async function seedHistory(q, user, { count } = {}) {
  const file = JSON.parse(readFileSync(HISTORY_FILE, 'utf8')).loads;
  const loads = Number.isInteger(count) && count >= 0 ? Array.from({ length: count }, (_, i) => file[i % file.length]) : file;
  if (loads.length === 0) return 0;
  // Only the file's keys that are columns of the table go in; the rest keep their defaults.
  const known = new Set(
    (await q(`select column_name from information_schema.columns where table_schema = 'public' and table_name = 'loads'`)).map(
      (row) => row.column_name,
    ),
  );
  const at = Date.now();
  const rows = loads.map((load) => {
    const created = new Date(at - load.age_minutes * 60_000).toISOString();
    return { ...load, id: randomUUID(), user_id: user.id, captured_by_email: user.email, created_at: created, updated_at: created };
  });
  const columns = [...new Set(rows.flatMap((row) => Object.keys(row)))].filter((column) => known.has(column));
  const list = columns.map((column) => `"${column}"`).join(', ');
  await q(`insert into public.loads (${list}) select ${list} from jsonb_populate_recordset(null::public.loads, $1::jsonb)`, [
    JSON.stringify(rows),
  ]);
  return rows.length;
}

export const DEV_ACCOUNT = Object.freeze({ email: 'dispatcher@example.test', password: 'dispatch123' });
// A founding member of the staff, so that a local run can open the back office.
export const DEV_STAFF_ACCOUNT = Object.freeze({ email: 'staff@example.test', password: 'backoffice123' });

export async function seedDevelopmentAccount(db) {
  const hash = await hashPassword(DEV_ACCOUNT.password);
  const staffHash = await hashPassword(DEV_STAFF_ACCOUNT.password);
  await db.transaction(async (q) => {
    const [staff] = await q(
      `insert into auth.users (id, email, encrypted_password, email_confirmed_at) values ($1, $2, $3, now())
       on conflict (email) do nothing returning id`,
      [randomUUID(), DEV_STAFF_ACCOUNT.email, staffHash],
    );
    if (staff) await q('insert into app.staff_members (user_id) values ($1)', [staff.id]);
    const [made] = await q(
      `insert into auth.users (id, email, encrypted_password, email_confirmed_at) values ($1, $2, $3, now())
       on conflict (email) do nothing returning id, email`,
      [randomUUID(), DEV_ACCOUNT.email, hash],
    );
    // A new account starts with a history; one kept from an earlier run keeps its own.
    if (made) await seedHistory(q, made);
  });
  console.log(
    `${new Date().toISOString()} backend development account: ${DEV_ACCOUNT.email} / ${DEV_ACCOUNT.password} ` +
      '(local stand-in only)',
  );
  console.log(
    `${new Date().toISOString()} backend staff account (opens the back office): ${DEV_STAFF_ACCOUNT.email} / ` +
      `${DEV_STAFF_ACCOUNT.password} (local stand-in only)`,
  );
}
