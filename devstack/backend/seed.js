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
export async function seedHistory(q, user, { count, orgId = null, offset = 0 } = {}) {
  const file = JSON.parse(readFileSync(HISTORY_FILE, 'utf8')).loads;
  const loads =
    Number.isInteger(count) && count >= 0 ? Array.from({ length: count }, (_, i) => file[(i + offset) % file.length]) : file;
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
    return { ...load, id: randomUUID(), user_id: user.id, org_id: orgId, captured_by_email: user.email, created_at: created, updated_at: created };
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

/** The development account's team: two dispatchers with weeks of loads and one open invitation. */
export const DEV_TEAM = Object.freeze({
  name: 'Lone Star Dispatch',
  dispatchers: Object.freeze([
    { email: 'dana@example.test', count: 40, offset: 0 },
    { email: 'miguel@example.test', count: 28, offset: 17 },
  ]),
  invite: 'casey@example.test',
});

/** An account with a confirmed address, made if missing. */
async function ensureAccount(q, email, hash) {
  await q(
    `insert into auth.users (id, email, encrypted_password, email_confirmed_at) values ($1, $2, $3, now())
     on conflict (email) do nothing`,
    [randomUUID(), email, hash],
  );
  const [user] = await q('select id, email from auth.users where email = $1', [email]);
  return user;
}

/**
 * Makes `owner` the owner of an organisation with these dispatchers (logins the console
 * made, each with `count` loads of the sample history saved into it, from `offset` on) and
 * an open invitation to `invite`. Nothing when the owner already belongs to one. Answers
 * {org_id, loads}.
 */
export async function seedTeam(q, owner, { name, dispatchers, invite = null, password }) {
  const [member] = await q(`select org_id from public.organization_members where user_id = $1 and status = 'active'`, [owner.id]);
  if (member) return { org_id: member.org_id, loads: 0 };
  const hash = await hashPassword(password);
  const [org] = await q('insert into public.organizations (name, owner_user_id) values ($1, $2) returning id', [name, owner.id]);
  await q(
    `insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at)
     values ($1, $2, $3, 'owner', 'active', now())`,
    [org.id, owner.id, owner.email],
  );
  let loads = 0;
  for (const one of dispatchers) {
    const user = await ensureAccount(q, one.email, hash);
    await q(
      `insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at, provisioned_at, created_at)
       values ($1, $2, $3, 'dispatcher', 'active', now(), now(), now() - interval '30 days')`,
      [org.id, user.id, user.email],
    );
    // As the console records the logins it makes: confirmed for this team only.
    await q('insert into app.team_made_logins (user_id, org_id) values ($1, $2) on conflict (user_id) do nothing', [user.id, org.id]);
    loads += await seedHistory(q, user, { count: one.count, offset: one.offset ?? 0, orgId: org.id });
  }
  if (invite) {
    const invited = await ensureAccount(q, invite, hash);
    await q(`insert into public.organization_members (org_id, invited_email, role, status) values ($1, $2, 'dispatcher', 'invited')`, [
      org.id,
      invited.email,
    ]);
  }
  return { org_id: org.id, loads };
}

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
    // A new account starts with a team and a history; one kept from an earlier run keeps its
    // own. The history is saved into the team, as a member's captures are, so that the team
    // console counts the same calls as the account's own History and My stats.
    if (made) {
      const team = await seedTeam(q, made, { ...DEV_TEAM, password: DEV_ACCOUNT.password });
      await seedHistory(q, made, { orgId: team.org_id });
    }
  });
  console.log(
    `${new Date().toISOString()} backend development account: ${DEV_ACCOUNT.email} / ${DEV_ACCOUNT.password} ` +
      `(local stand-in only), owner of "${DEV_TEAM.name}" with ${DEV_TEAM.dispatchers.map((d) => d.email).join(' and ')}, ` +
      `and ${DEV_TEAM.invite} invited (the same password)`,
  );
  console.log(
    `${new Date().toISOString()} backend staff account (opens the back office): ${DEV_STAFF_ACCOUNT.email} / ` +
      `${DEV_STAFF_ACCOUNT.password} (local stand-in only)`,
  );
}
