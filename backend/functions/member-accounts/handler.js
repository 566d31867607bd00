// Logins for the team, made by its owners and admins from the console: "create" makes a
// dispatcher's or admin's login and puts it on the caller's team (or invites an address
// that already has an account), "reset_password" gives a new password to a login the
// console made. Who may do what is decided by the database as the caller
// (app.member_account_org, app.member_reset_target); the login itself is made by the
// platform's auth admin API through the `authAdmin` adapter. Passwords are answered once
// and never stored or logged here.
import { asCaller, asService } from '../_shared/db.js';
import { fail, serve } from '../_shared/http.js';

export const MIN_PASSWORD_LENGTH = 8;
export const MAX_PASSWORD_LENGTH = 72;
// No look-alikes (0/O, 1/l/I): the password is read out or typed by hand.
const PASSWORD_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
const GENERATED_LENGTH = 14;

export function generatePassword() {
  // Web Crypto, present in Node and the hosted runtime; bytes past the last whole round of
  // the alphabet are drawn again, so every character is equally likely.
  const limit = 256 - (256 % PASSWORD_ALPHABET.length);
  let password = '';
  while (password.length < GENERATED_LENGTH) {
    for (const byte of crypto.getRandomValues(new Uint8Array(32))) {
      if (byte < limit && password.length < GENERATED_LENGTH) password += PASSWORD_ALPHABET[byte % PASSWORD_ALPHABET.length];
    }
  }
  return password;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The database's refusals carry sentences of ours; their codes say which status fits. */
function refusal(err) {
  if (err?.code === '42501') return fail(403, err.message);
  if (err?.code === '22023') return fail(400, err.message);
  return err;
}

function passwordOf(value) {
  if (value === null || value === undefined) return generatePassword();
  if (typeof value !== 'string') throw fail(400, 'The password must be text.');
  const password = value.trim();
  if (password === '') return generatePassword();
  if (password.length < MIN_PASSWORD_LENGTH || password.length > MAX_PASSWORD_LENGTH) {
    throw fail(400, `The password must be ${MIN_PASSWORD_LENGTH} to ${MAX_PASSWORD_LENGTH} characters long.`);
  }
  return password;
}

async function create({ env, caller, body }) {
  const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
  if (!EMAIL.test(email) || email.length > 254) throw fail(400, 'Enter a valid email address.');
  const role = body.role ?? 'dispatcher';
  // The database checks the words; anything but text never reaches it.
  if (typeof role !== 'string') throw fail(400, 'New accounts can be dispatchers or admins.');
  const [{ org }] = await asCaller(env.db, caller, (q) => q('select app.member_account_org($1) as org', [role])).catch((err) => {
    throw refusal(err);
  });
  const password = passwordOf(body.password);
  const [existing] = await asService(env.db, (q) =>
    q(
      `select a.id,
              exists (select 1 from public.organization_members m
                      where m.org_id = $2 and m.status <> 'removed' and (m.user_id = a.id or m.invited_email = $1)) as on_team
       from (select app.account_by_email($1) as id) a where a.id is not null`,
      [email, org],
    ),
  );
  if (existing) {
    if (existing.on_team) throw fail(409, 'That address is already on your team.');
    await asService(env.db, (q) =>
      q(`insert into public.organization_members (org_id, invited_email, role, status) values ($1, $2, $3, 'invited')`, [org, email, role]),
    );
    return { outcome: 'invited', email };
  }
  const [invited] = await asService(env.db, (q) =>
    q(`select 1 as ours from public.organization_members where org_id = $1 and invited_email = $2 and status = 'invited'`, [org, email]),
  );
  if (invited) throw fail(409, 'That address is already on your team.');
  // The login counts as confirmed for this organisation only (app.team_made_logins): other
  // organisations' invitations to the address stay out of its reach until its holder
  // confirms the address with a mailed code, so nothing about them is checked or told here.
  const user = await env.adapters.authAdmin.createUser({ email, password });
  await asService(env.db, async (q) => {
    await q('insert into app.team_made_logins (user_id, org_id) values ($1, $2)', [user.id, org]);
    await q(
      `insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at, provisioned_at)
       values ($1, $2, $3, $4, 'active', now(), now())`,
      [org, user.id, email, role],
    );
  });
  return { outcome: 'created', email, password };
}

async function resetPassword({ env, caller, body }) {
  if (typeof body.member_id !== 'string' || body.member_id === '') throw fail(400, 'Name the member whose password to reset.');
  const [target] = await asCaller(env.db, caller, (q) =>
    q('select user_id, email from app.member_reset_target($1)', [body.member_id]),
  ).catch((err) => {
    throw refusal(err);
  });
  const password = passwordOf(body.password);
  await env.adapters.authAdmin.setPassword(target.user_id, password);
  return { email: target.email, password };
}

export default serve(async (request) => {
  const { action } = request.body;
  if (action === 'create') return create(request);
  if (action === 'reset_password') return resetPassword(request);
  throw fail(400, 'Unknown action.');
});
