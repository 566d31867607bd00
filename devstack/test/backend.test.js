// The backend stand-in as the pages' client meets it: the account flow, sessions, and
// who may read and change which rows.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { request as httpRequest } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { createBackend } from '../backend/app.js';
import { signJwt } from '../backend/crypto.js';
import { openDatabase } from '../backend/db.js';
import { DEV_ACCOUNT, DEV_STAFF_ACCOUNT, DEV_TEAM, seedDevelopmentAccount } from '../backend/seed.js';

const KEY = 'devstack-anon-key';

let server;
let base;
before(async () => {
  server = await createBackend();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

async function call(path, { method = 'GET', token = KEY, body, headers = {}, apikey = KEY } = {}) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      ...(apikey ? { apikey } : {}),
      ...(path.startsWith('/devstack/') ? { 'X-Devstack-Secret': server.context.config.hookSecret } : {}),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

const uniqueEmail = (name) => `${name}-${randomUUID().slice(0, 8)}@example.test`;

async function latestCode(email, type = 'signup') {
  const { body } = await call(`/devstack/v1/codes?email=${encodeURIComponent(email)}`, { apikey: null, token: null });
  return body.codes.find((c) => c.type === type)?.code;
}

/** A confirmed account and its session. */
async function account(name, password = 'secret1') {
  const email = uniqueEmail(name);
  await call('/auth/v1/signup', { method: 'POST', body: { email, password, data: {} } });
  const { body: session } = await call('/auth/v1/verify', {
    method: 'POST',
    body: { email, token: await latestCode(email), type: 'email' },
  });
  return { email, password, session, token: session.access_token, id: session.user.id };
}

const sessionStatus = (token) => call('/rest/v1/rpc/session_status', { method: 'POST', token, body: {} });

describe('the page origin', () => {
  it('may make every request the client makes, the user update (PUT) included', async () => {
    const res = await fetch(`${base}/auth/v1/user`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'rozeviz://app',
        'Access-Control-Request-Method': 'PUT',
        'Access-Control-Request-Headers': 'apikey,authorization,content-type,x-client-info,x-supabase-api-version',
      },
    });
    assert.equal(res.status, 204);
    assert.match(res.headers.get('access-control-allow-methods'), /\bPUT\b/);
    const allowed = res.headers.get('access-control-allow-headers').split(/,\s*/);
    for (const header of ['x-supabase-api-version', 'x-retry-count', 'accept-profile', 'content-profile']) {
      assert.ok(allowed.includes(header), `${header} is allowed`);
    }
  });
});

describe('accounts', () => {
  it('signs up with an eight-digit e-mail code, refuses a wrong one, then signs in', async () => {
    const email = uniqueEmail('ann');
    const signUp = await call('/auth/v1/signup', { method: 'POST', body: { email: ` ${email.toUpperCase()} `, password: 'secret1', data: {} } });
    assert.equal(signUp.status, 200);
    assert.equal(signUp.body.email, email);
    assert.equal(signUp.body.identities.length, 1);
    assert.equal(signUp.body.access_token, undefined);

    const early = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password: 'secret1' } });
    assert.equal(early.status, 400);
    assert.equal(early.body.error_code, 'email_not_confirmed');

    const code = await latestCode(email);
    assert.match(code, /^\d{8}$/);
    const wrong = await call('/auth/v1/verify', {
      method: 'POST',
      body: { email, token: code === '00000000' ? '11111111' : '00000000', type: 'email' },
    });
    assert.equal(wrong.status, 403);
    assert.deepEqual([wrong.body.error_code, wrong.body.msg], ['otp_expired', 'Token has expired or is invalid']);

    const verified = await call('/auth/v1/verify', { method: 'POST', body: { email, token: code, type: 'email' } });
    assert.equal(verified.status, 200);
    assert.ok(verified.body.access_token && verified.body.refresh_token);
    assert.equal(verified.body.token_type, 'bearer');
    assert.equal(verified.body.user.email, email);
    // A code works once.
    const again = await call('/auth/v1/verify', { method: 'POST', body: { email, token: code, type: 'email' } });
    assert.equal(again.status, 403);

    const signIn = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password: 'secret1' } });
    assert.equal(signIn.status, 200);
    const badPassword = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password: 'nope12' } });
    assert.deepEqual([badPassword.status, badPassword.body.error_code], [400, 'invalid_credentials']);
  });

  it('answers a sign-up for a taken address with a user without identities, and sends nothing', async () => {
    const { email } = await account('taken');
    const before = (await call(`/devstack/v1/codes?email=${email}`)).body.codes.length;
    const res = await call('/auth/v1/signup', { method: 'POST', body: { email, password: 'other12', data: {} } });
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.identities, []);
    assert.equal((await call(`/devstack/v1/codes?email=${email}`)).body.codes.length, before);
  });

  it('burns a code after five wrong guesses', async () => {
    const email = uniqueEmail('guess');
    await call('/auth/v1/signup', { method: 'POST', body: { email, password: 'secret1' } });
    const code = await latestCode(email);
    const wrongCode = code === '99999999' ? '88888888' : '99999999';
    for (let i = 0; i < 5; i += 1) {
      await call('/auth/v1/verify', { method: 'POST', body: { email, token: wrongCode, type: 'email' } });
    }
    const late = await call('/auth/v1/verify', { method: 'POST', body: { email, token: code, type: 'email' } });
    assert.equal(late.status, 403);
  });

  it('refuses bad input with a sentence', async () => {
    for (const [body, status, code] of [
      [{ email: 'not-an-address', password: 'secret1' }, 400, 'validation_failed'],
      [{ email: uniqueEmail('short'), password: '12345' }, 422, 'weak_password'],
    ]) {
      const res = await call('/auth/v1/signup', { method: 'POST', body });
      assert.deepEqual([res.status, res.body.error_code], [status, code]);
      assert.equal(typeof res.body.msg, 'string');
    }
    const notJson = await fetch(`${base}/auth/v1/signup`, { method: 'POST', headers: { apikey: KEY }, body: '{oops' });
    assert.equal(notJson.status, 400);
  });

  it('resets a password with a recovery code; the same password again is refused', async () => {
    const { email } = await account('reset');
    assert.equal((await call('/auth/v1/recover', { method: 'POST', body: { email } })).status, 200);
    const recovery = await call('/auth/v1/verify', {
      method: 'POST',
      body: { email, token: await latestCode(email, 'recovery'), type: 'recovery' },
    });
    assert.equal(recovery.status, 200);
    const same = await call('/auth/v1/user', { method: 'PUT', token: recovery.body.access_token, body: { password: 'secret1' } });
    assert.deepEqual([same.status, same.body.error_code], [422, 'same_password']);
    const changed = await call('/auth/v1/user', { method: 'PUT', token: recovery.body.access_token, body: { password: 'secret2' } });
    assert.equal(changed.status, 200);
    const signIn = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password: 'secret2' } });
    assert.equal(signIn.status, 200);
    // An unknown address gets the same answer and no mail.
    const unknown = uniqueEmail('nobody');
    assert.equal((await call('/auth/v1/recover', { method: 'POST', body: { email: unknown } })).status, 200);
    assert.deepEqual((await call(`/devstack/v1/codes?email=${unknown}`)).body.codes, []);
  });

  it('signs an existing account in with a code mailed to its address, named so in the token', async () => {
    const { email } = await account('otp');
    assert.equal((await call('/auth/v1/otp', { method: 'POST', body: { email, create_user: false } })).status, 200);
    const signedIn = await call('/auth/v1/verify', { method: 'POST', body: { email, token: await latestCode(email), type: 'email' } });
    assert.equal(signedIn.status, 200);
    const claims = JSON.parse(Buffer.from(signedIn.body.access_token.split('.')[1], 'base64url').toString());
    assert.deepEqual(claims.amr.map((a) => a.method), ['otp']);
    // An unknown address gets the same answer and no mail; no account is made here.
    const unknown = uniqueEmail('nobody-otp');
    assert.equal((await call('/auth/v1/otp', { method: 'POST', body: { email: unknown, create_user: false } })).status, 200);
    assert.deepEqual((await call(`/devstack/v1/codes?email=${unknown}`)).body.codes, []);
    assert.equal((await call('/auth/v1/otp', { method: 'POST', body: { email: unknown } })).status, 422);
  });

  it('keeps only a scrypt hash of the password', async () => {
    const { email } = await account('hash', 'my-secret-pw');
    const [row] = await server.context.db.query('select encrypted_password from auth.users where email = $1', [email]);
    assert.match(row.encrypted_password, /^scrypt\$/);
    assert.ok(!row.encrypted_password.includes('my-secret-pw'));
  });
});

describe('sessions', () => {
  it('refreshes with a new refresh token and refuses the old one later', async () => {
    const { session } = await account('refresh');
    const renewed = await call('/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      body: { refresh_token: session.refresh_token },
    });
    assert.equal(renewed.status, 200);
    assert.notEqual(renewed.body.refresh_token, session.refresh_token);
    const unknown = await call('/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: 'made-up' } });
    assert.deepEqual([unknown.status, unknown.body.error_code], [400, 'refresh_token_not_found']);
  });

  it('reports a session replaced by a sign-in elsewhere, and ended after sign-out', async () => {
    const { email, password, token } = await account('two-pcs');
    assert.equal((await sessionStatus(token)).body, 'active');
    const elsewhere = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password } });
    assert.equal((await sessionStatus(token)).body, 'replaced');
    assert.equal((await sessionStatus(elsewhere.body.access_token)).body, 'active');

    const out = await call('/auth/v1/logout?scope=local', { method: 'POST', token: elsewhere.body.access_token });
    assert.equal(out.status, 204);
    assert.equal((await sessionStatus(elsewhere.body.access_token)).body, 'ended');
    const refresh = await call('/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      body: { refresh_token: elsewhere.body.refresh_token },
    });
    assert.equal(refresh.status, 400);
    // Signing out an ended session tells the client the session is gone.
    const twice = await call('/auth/v1/logout?scope=local', { method: 'POST', token: elsewhere.body.access_token });
    assert.deepEqual([twice.status, twice.body.error_code], [403, 'session_not_found']);
  });

  it('lets tests script the status', async () => {
    const { email, token } = await account('scripted');
    for (const status of ['replaced', 'active', 'ended']) {
      const res = await call('/devstack/v1/session-status', { method: 'POST', body: { email, status } });
      assert.equal(res.status, 200);
      assert.equal((await sessionStatus(token)).body, status);
    }
    const bad = await call('/devstack/v1/session-status', { method: 'POST', body: { email, status: 'gone' } });
    assert.equal(bad.status, 400);
  });

  it('checks the key and the token on every call', async () => {
    const { token, id } = await account('keys');
    assert.equal((await call('/rest/v1/organization_members?select=id', { apikey: null })).status, 401);
    assert.equal((await call('/rest/v1/organization_members?select=id', { apikey: 'wrong' })).status, 401);
    const forged = signJwt({ sub: id, exp: Math.floor(Date.now() / 1000) + 60, session_id: 'x' }, 'another-secret');
    assert.equal((await call('/rest/v1/organization_members?select=id', { token: forged })).status, 401);
    const [head, payload] = token.split('.');
    const unsigned = `${Buffer.from('{"alg":"none"}').toString('base64url')}.${payload}.`;
    assert.equal((await call('/rest/v1/organization_members?select=id', { token: unsigned })).status, 401);
    const expired = signJwt({ sub: id, exp: Math.floor(Date.now() / 1000) - 1 }, 'devstack-jwt-secret-not-for-production');
    assert.equal((await call('/auth/v1/user', { token: expired })).status, 401);
    assert.ok(head);
  });
});

describe('rows', () => {
  let owner;
  let invitee;
  let stranger;
  let orgId;
  let inviteId;
  const memberSelect = 'select=id,org_id,role,status,organizations(id,name,owner_user_id)';

  before(async () => {
    owner = await account('owner');
    invitee = await account('invitee');
    stranger = await account('stranger');
    const created = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: owner.token, body: { p_name: '  Acme Freight ' } });
    assert.equal(created.status, 200);
    orgId = created.body.id;
    assert.equal(created.body.name, 'Acme Freight');
    inviteId = randomUUID();
    await server.context.db.query(
      `insert into organization_members (id, org_id, invited_email, role, status, created_at)
       values ($1, $2, $3, 'dispatcher', 'invited', '2025-01-01T00:00:00Z')`,
      [inviteId, orgId, invitee.email],
    );
  });

  it('reads one\'s own membership with its organisation, as a single object', async () => {
    const res = await call(`/rest/v1/organization_members?${memberSelect}&user_id=eq.${owner.id}&status=eq.active`, {
      token: owner.token,
      headers: { Accept: 'application/vnd.pgrst.object+json', 'Accept-Profile': 'public' },
    });
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.organizations, { id: orgId, name: 'Acme Freight', owner_user_id: owner.id });
    assert.equal(res.body.role, 'owner');
    const none = await call(`/rest/v1/organization_members?select=id&user_id=eq.${stranger.id}`, {
      token: stranger.token,
      headers: { Accept: 'application/vnd.pgrst.object+json' },
    });
    assert.deepEqual([none.status, none.body.code], [406, 'PGRST116']);
  });

  it('shows an invitation, with the organisation\'s name, only to the invited address', async () => {
    const query = `/rest/v1/organization_members?select=id,org_id,role,created_at,organizations(id,name)&invited_email=eq.${invitee.email}&status=eq.invited`;
    const mine = await call(query, { token: invitee.token });
    assert.deepEqual(mine.body.map((r) => [r.id, r.organizations?.name]), [[inviteId, 'Acme Freight']]);
    assert.deepEqual((await call(query, { token: stranger.token })).body, []);
    // Anonymous callers have no rights on the tables at all.
    assert.deepEqual((await call(query, { token: KEY })).body.code, '42501');
    // The organisation itself stays hidden from outsiders, also when asked for by id.
    assert.deepEqual((await call(`/rest/v1/organizations?select=*&id=eq.${orgId}`, { token: stranger.token })).body, []);
  });

  it('lets the owner see the roster, in order and limited, and a stranger nothing', async () => {
    const roster = `/rest/v1/organization_members?select=id,role,status&org_id=eq.${orgId}&status=neq.removed&order=created_at.asc&limit=10`;
    const seen = await call(roster, { token: owner.token });
    assert.deepEqual(seen.body.map((r) => r.role), ['dispatcher', 'owner']);
    assert.deepEqual((await call(roster, { token: stranger.token })).body, []);
    const limited = await call(`/rest/v1/organization_members?select=id&org_id=eq.${orgId}&role=in.(owner,admin)&accepted_at=is.null`, { token: owner.token });
    assert.deepEqual(limited.body, []);
  });

  it('treats a filter value as a value, never as SQL', async () => {
    const res = await call(`/rest/v1/organization_members?select=id&user_id=eq.${encodeURIComponent("x' OR '1'='1")}`, { token: owner.token });
    assert.deepEqual([res.status, res.body.code], [400, '22P02']);
    const asText = await call(`/rest/v1/organization_members?select=id&invited_email=eq.${encodeURIComponent("x' OR '1'='1")}`, { token: owner.token });
    assert.deepEqual([asText.status, asText.body], [200, []]);
    const column = await call('/rest/v1/organization_members?select=id;drop', { token: owner.token });
    assert.equal(column.status, 400);
    const unknown = await call('/rest/v1/organization_members?select=id&secret=eq.1', { token: owner.token });
    assert.deepEqual([unknown.status, unknown.body.code], [400, '42703']);
    assert.equal((await call('/rest/v1/users?select=*', { token: owner.token })).status, 404);
  });

  it('lets admins change roles through the checked procedure only, never the owner\'s row, and nobody else anything', async () => {
    const setRole = (token, id, role) =>
      call('/rest/v1/rpc/set_member_role', { method: 'POST', token, body: { p_member_id: id, p_role: role } });
    const roleOf = async (id) => (await server.context.db.query('select role from organization_members where id = $1', [id]))[0].role;
    const ownerRow = (await call(`/rest/v1/organization_members?select=id&user_id=eq.${owner.id}`, { token: owner.token })).body[0].id;
    // The role column is no client's to write.
    const direct = await call(`/rest/v1/organization_members?id=eq.${inviteId}`, {
      method: 'PATCH',
      token: owner.token,
      body: { role: 'admin' },
      headers: { Prefer: 'return=representation', 'Content-Profile': 'public' },
    });
    assert.deepEqual([direct.status, direct.body.code], [403, '42501']);
    assert.notEqual((await setRole(stranger.token, inviteId, 'admin')).status, 200);
    assert.notEqual((await setRole(owner.token, ownerRow, 'dispatcher')).status, 200);
    assert.notEqual((await setRole(owner.token, inviteId, 'owner')).status, 200);
    assert.equal(await roleOf(inviteId), 'dispatcher');
    assert.ok((await setRole(owner.token, inviteId, 'admin')).status < 300);
    assert.equal(await roleOf(inviteId), 'admin');
    const moved = await call(`/rest/v1/organization_members?id=eq.${inviteId}`, {
      method: 'PATCH',
      token: owner.token,
      body: { org_id: randomUUID() },
      headers: { Prefer: 'return=representation', 'Content-Profile': 'public' },
    });
    assert.equal(moved.status, 403);
    await setRole(owner.token, inviteId, 'dispatcher');
  });

  it('refuses direct inserts', async () => {
    const res = await call('/rest/v1/organization_members', {
      method: 'POST',
      token: owner.token,
      body: { org_id: orgId, role: 'dispatcher', status: 'active', user_id: stranger.id },
    });
    assert.deepEqual([res.status, res.body.code], [403, '42501']);
  });

  it('lets the invited address decline by deleting the invitation, and nobody else', async () => {
    const spare = randomUUID();
    await server.context.db.query(
      `insert into organization_members (id, org_id, invited_email, role, status, created_at)
       values ($1, $2, $3, 'dispatcher', 'invited', '2025-01-02T00:00:00Z')`,
      [spare, orgId, invitee.email],
    );
    await call(`/rest/v1/organization_members?id=eq.${spare}`, { method: 'DELETE', token: stranger.token });
    const exists = async () => (await server.context.db.query('select id from organization_members where id = $1', [spare])).length;
    assert.equal(await exists(), 1);
    const declined = await call(`/rest/v1/organization_members?id=eq.${spare}`, { method: 'DELETE', token: invitee.token });
    assert.equal(declined.status, 204);
    assert.equal(await exists(), 0);
  });

  it('accepts an invitation and leaves again through the procedures', async () => {
    const accept = await call('/rest/v1/rpc/accept_invite', { method: 'POST', token: invitee.token, body: { p_invite_id: inviteId } });
    assert.equal(accept.status, 200);
    const org = await call(`/rest/v1/organizations?select=name&id=eq.${orgId}`, { token: invitee.token });
    assert.deepEqual(org.body, [{ name: 'Acme Freight' }]);
    const again = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: invitee.token, body: { p_name: 'Mine' } });
    assert.deepEqual([again.status, again.body.code], [400, 'P0001']);
    assert.equal((await call('/rest/v1/rpc/leave_organization', { method: 'POST', token: owner.token, body: {} })).status, 400);
    assert.equal((await call('/rest/v1/rpc/leave_organization', { method: 'POST', token: invitee.token, body: {} })).status, 200);
    const empty = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: invitee.token, body: { p_name: '  ' } });
    assert.equal(empty.body.message, 'Organization name is required');
    assert.equal((await call('/rest/v1/rpc/no_such_thing', { method: 'POST', token: invitee.token, body: {} })).status, 404);
  });
});

describe('functions', () => {
  it('answers the staff question and refuses staff actions', async () => {
    const { token } = await account('staff');
    assert.deepEqual((await call('/functions/v1/staff', { method: 'POST', token, body: { action: 'me' } })).body, { staff: false });
    assert.equal((await call('/functions/v1/staff', { method: 'POST', token, body: { action: 'staff_list' } })).status, 403);
    assert.equal((await call('/functions/v1/staff', { method: 'POST', body: { action: 'me' } })).status, 401);
  });

  it('deletes an account with the organisation it owns alone', async () => {
    const me = await account('leaver');
    const org = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: me.token, body: { p_name: 'Solo' } });
    const refused = await call('/functions/v1/delete-account', { method: 'POST', token: me.token, body: { confirm: 'delete' } });
    assert.deepEqual([refused.status, refused.body.error], [400, 'Type DELETE to confirm.']);
    const done = await call('/functions/v1/delete-account', { method: 'POST', token: me.token, body: { confirm: 'DELETE' } });
    assert.deepEqual(done.body, { outcome: 'deleted' });
    const db = server.context.db;
    assert.equal((await db.query('select id from organizations where id = $1', [org.body.id])).length, 0);
    assert.equal((await db.query('select id from auth.sessions where user_id = $1', [me.id])).length, 0);
    assert.equal((await sessionStatus(me.token)).body, 'ended');
    const signIn = await call('/auth/v1/token?grant_type=password', { method: 'POST', body: { email: me.email, password: me.password } });
    assert.equal(signIn.status, 400);
    const logout = await call('/auth/v1/logout?scope=local', { method: 'POST', token: me.token });
    assert.equal(logout.status, 404);
  });

  it('refuses to delete an owner whose organisation has other people', async () => {
    const boss = await account('boss');
    const org = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: boss.token, body: { p_name: 'Crew' } });
    await server.context.db.query(
      `insert into organization_members (org_id, invited_email, role, status)
       values ($1, 'x@example.test', 'dispatcher', 'invited')`,
      [org.body.id],
    );
    const res = await call('/functions/v1/delete-account', { method: 'POST', token: boss.token, body: { confirm: 'DELETE' } });
    assert.equal(res.status, 409);
    assert.ok(res.body.error.length <= 140);
  });
});

describe('a database kept in a data directory', () => {
  it('keeps the seeded development account and its one sample history across restarts', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'devstack-db-'));
    try {
      const dataDir = join(dir, 'nested', 'pgdata');
      const logged = [];
      const log = console.log;
      console.log = (line) => logged.push(line);
      try {
        for (let i = 0; i < 2; i += 1) {
          const db = await openDatabase({ dataDir });
          await seedDevelopmentAccount(db);
          await db.close();
        }
      } finally {
        console.log = log;
      }
      const reopened = await openDatabase({ dataDir });
      const team = [...DEV_TEAM.dispatchers.map((d) => d.email), DEV_TEAM.invite];
      assert.deepEqual(
        (await reopened.query('select email from auth.users order by email')).map((u) => u.email),
        [DEV_ACCOUNT.email, DEV_STAFF_ACCOUNT.email, ...team].sort(),
      );
      assert.deepEqual(await reopened.query('select app.account_email(user_id) as email from app.staff_members'), [
        { email: DEV_STAFF_ACCOUNT.email },
      ]);
      // Seeded when the account was made, not again on the second start, and saved into its
      // organisation as a member's captures are: the console counts the same calls.
      const { loads } = JSON.parse(readFileSync(new URL('../seed/history.json', import.meta.url), 'utf8'));
      const [{ count, scored, mine }] = await reopened.query(
        `select count(*)::int as count, count(call_score)::int as scored,
                bool_and(l.user_id = u.id and l.captured_by_email = u.email
                         and l.org_id = (select o.id from public.organizations o where o.owner_user_id = u.id)) as mine
         from public.loads l join auth.users u on u.id = l.user_id where u.email = $1`,
        [DEV_ACCOUNT.email],
      );
      assert.deepEqual({ count, mine }, { count: loads.length, mine: true });
      assert.equal(scored, loads.filter((l) => typeof l.call_score === 'number').length);
      // The team: the owner, two dispatchers with loads in the organisation, one open invitation.
      const members = await reopened.query(
        `select m.invited_email, m.role, m.status, m.provisioned_at is not null as provisioned,
                (select count(*)::int from public.loads l where l.org_id = m.org_id and l.user_id = m.user_id) as loads
         from public.organization_members m join public.organizations o on o.id = m.org_id
         where o.name = $1 order by m.role desc, m.invited_email`,
        [DEV_TEAM.name],
      );
      assert.deepEqual(members, [
        { invited_email: DEV_ACCOUNT.email, role: 'owner', status: 'active', provisioned: false, loads: loads.length },
        ...DEV_TEAM.dispatchers.map((d) => ({ invited_email: d.email, role: 'dispatcher', status: 'active', provisioned: true, loads: d.count })),
        { invited_email: DEV_TEAM.invite, role: 'dispatcher', status: 'invited', provisioned: false, loads: 0 },
      ].sort((a, b) => (a.role === b.role ? a.invited_email.localeCompare(b.invited_email) : a.role < b.role ? 1 : -1)));
      await reopened.close();
      assert.match(logged[0], new RegExp(DEV_ACCOUNT.email));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('updates', () => {
  it("the manifest links the package at the stand-in's own address, whatever Host the request names", async () => {
    const pkg = join(mkdtempSync(join(tmpdir(), 'rozeviz-release-')), 'p.tar.gz');
    writeFileSync(pkg, 'package');
    try {
      await call('/devstack/v1/releases', { method: 'POST', apikey: null, token: null, body: { version: '99.0.0', published: true, package_file: pkg, signature: 'sig' } });
      const answer = await new Promise((resolve, reject) => {
        const req = httpRequest(`${base}/functions/v1/app-update?format=desktop&current=0.9.3`, { headers: { Host: 'evil.example:8443' } }, (res) => {
          let text = '';
          res.on('data', (c) => (text += c));
          res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
        });
        req.on('error', reject);
        req.end();
      });
      assert.equal(answer.status, 200);
      assert.equal(answer.body.platforms['linux-x86_64'].url, `${base}/functions/v1/app-update?package=99.0.0`);
    } finally {
      await call('/devstack/v1/releases', { method: 'DELETE', apikey: null, token: null });
      rmSync(dirname(pkg), { recursive: true, force: true });
    }
  });
});
