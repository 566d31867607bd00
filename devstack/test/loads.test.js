// The `loads` table and the functions around a capture, as the pages' client meets them:
// who may read and write which load, which columns a client may never set, and the
// extract, deepgram-token and score-call functions.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { after, before, describe, it } from 'node:test';
import { createBackend } from '../backend/app.js';
import { EXTRACT_SCRIPTS } from '../backend/functions/extractScripts.js';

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

async function call(path, { method = 'GET', token = KEY, body, headers = {} } = {}) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${token}`,
      ...(path.startsWith('/devstack/') ? { 'X-Devstack-Secret': server.context.config.hookSecret } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

async function account(name) {
  const email = `${name}-${randomUUID().slice(0, 8)}@example.test`;
  await call('/auth/v1/signup', { method: 'POST', body: { email, password: 'secret1', data: {} } });
  const { body: codes } = await call(`/devstack/v1/codes?email=${encodeURIComponent(email)}`);
  const { body: session } = await call('/auth/v1/verify', {
    method: 'POST',
    body: { email, token: codes.codes[0].code, type: 'email' },
  });
  return { email, token: session.access_token, id: session.user.id };
}

const representation = { Prefer: 'return=representation' };

async function insertLoad(who, fields = {}) {
  const res = await call('/rest/v1/loads?select=*', {
    method: 'POST',
    token: who.token,
    headers: representation,
    body: { user_id: who.id, pickup_location: 'Dallas, TX', confidence: { pickup_location: 0.9 }, ...fields },
  });
  assert.equal(res.status, 201, JSON.stringify(res.body));
  return res.body[0];
}

describe('loads', () => {
  let owner;
  let dispatcher;
  let stranger;
  let orgId;

  before(async () => {
    owner = await account('owner');
    dispatcher = await account('dispatcher');
    stranger = await account('stranger');
    const created = await call('/rest/v1/rpc/create_organization', { method: 'POST', token: owner.token, body: { p_name: 'Acme' } });
    orgId = created.body.id;
    await server.context.db.query(
      `insert into organization_members (org_id, user_id, role, status, created_at)
       values ($1, $2, 'dispatcher', 'active', '2025-01-01T00:00:00Z')`,
      [orgId, dispatcher.id],
    );
  });

  it('fills id, created_at, the capturer\'s e-mail and the defaults, and answers JSON columns as JSON', async () => {
    const row = await insertLoad(dispatcher, { org_id: orgId, captured_by_email: undefined });
    assert.match(row.id, /^[0-9a-f-]{36}$/);
    assert.ok(!Number.isNaN(Date.parse(row.created_at)));
    assert.equal(row.captured_by_email, dispatcher.email);
    assert.equal(row.status, 'active');
    assert.equal(row.outcome, 'pending');
    assert.deepEqual(row.confidence, { pickup_location: 0.9 });
    assert.equal(row.delivery_location, '');
  });

  it('answers an update with nothing to set with the rows as they are, and an update of two rows asked as one with 406 and no change', async () => {
    const row = await insertLoad(dispatcher, { rate: '$700' });
    const same = await call(`/rest/v1/loads?id=eq.${row.id}&select=rate`, { method: 'PATCH', token: dispatcher.token, body: {}, headers: representation });
    assert.deepEqual([same.status, same.body], [200, [{ rate: '$700' }]]);
    const second = await insertLoad(dispatcher, { rate: '$700' });
    const both = await call(`/rest/v1/loads?id=in.(${row.id},${second.id})`, {
      method: 'PATCH',
      token: dispatcher.token,
      body: { rate: '$1' },
      headers: { ...representation, Accept: 'application/vnd.pgrst.object+json' },
    });
    assert.deepEqual([both.status, both.body.code], [406, 'PGRST116']);
    const rates = await call(`/rest/v1/loads?id=in.(${row.id},${second.id})&select=rate`, { token: dispatcher.token });
    assert.deepEqual(rates.body, [{ rate: '$700' }, { rate: '$700' }]);
  });

  it('refuses client writes of backend columns, scoring, and insert-only columns on update', async () => {
    const row = await insertLoad(dispatcher);
    const refusedInserts = [
      { id: randomUUID() },
      { created_at: '2020-01-01T00:00:00Z' },
      { captured_by_email: 'someone@else.test' },
      { call_score: 99 },
      { loss_reason: 'rate_too_low' },
      { call_scored_at: '2020-01-01T00:00:00Z' },
    ];
    for (const extra of refusedInserts) {
      const res = await call('/rest/v1/loads', { method: 'POST', token: dispatcher.token, body: { user_id: dispatcher.id, ...extra } });
      assert.equal(res.status, 403, `insert with ${Object.keys(extra)[0]}`);
    }
    for (const change of [{ call_score: 99 }, { loss_note: 'x' }, { call_checks: {} }, { user_id: stranger.id }, { caller_phone: '+15551234567' }, { org_id: null }]) {
      const res = await call(`/rest/v1/loads?id=eq.${row.id}`, { method: 'PATCH', token: dispatcher.token, body: change });
      assert.equal(res.status, 403, `update of ${Object.keys(change)[0]}`);
    }
    const bad = await call(`/rest/v1/loads?id=eq.${row.id}`, { method: 'PATCH', token: dispatcher.token, body: { outcome: 'won' } });
    assert.equal(bad.status, 400);
  });

  it('lets a user insert only as themself and only into their own organisation', async () => {
    const asOther = await call('/rest/v1/loads', { method: 'POST', token: stranger.token, body: { user_id: dispatcher.id } });
    assert.equal(asOther.status, 403);
    const intoOtherOrg = await call('/rest/v1/loads', { method: 'POST', token: stranger.token, body: { user_id: stranger.id, org_id: orgId } });
    assert.equal(intoOtherOrg.status, 403);
    const anonymous = await call('/rest/v1/loads', { method: 'POST', body: { user_id: dispatcher.id } });
    assert.equal(anonymous.status, 401);
    const noOwner = await call('/rest/v1/loads', { method: 'POST', token: stranger.token, body: { rate: '$900' } });
    assert.equal(noOwner.status, 403);
  });

  it('takes a load\'s client key once: the same key again is refused as a duplicate, and the row is found and updated by it, by its owner only', async () => {
    const key = randomUUID();
    const first = await insertLoad(dispatcher, { client_key: key });
    const again = await call('/rest/v1/loads?select=id', { method: 'POST', token: dispatcher.token, headers: representation, body: { user_id: dispatcher.id, client_key: key } });
    assert.equal(again.status, 409);
    assert.equal(again.body.code, '23505');
    const byStranger = await call(`/rest/v1/loads?client_key=eq.${key}&select=id`, { method: 'PATCH', token: stranger.token, headers: representation, body: { rate: '$1' } });
    assert.deepEqual(byStranger.body, []);
    const byOwner = await call(`/rest/v1/loads?client_key=eq.${key}&select=id`, { method: 'PATCH', token: dispatcher.token, headers: representation, body: { rate: '$2,000', outcome: 'booked' } });
    assert.deepEqual(byOwner.body, [{ id: first.id }]);
    const rows = await server.context.db.query('select rate, outcome from loads where client_key = $1', [key]);
    assert.deepEqual(rows, [{ rate: '$2,000', outcome: 'booked' }]);
  });

  it('shows a load to its owner and the organisation\'s admins; only its owner changes or deletes it', async () => {
    const row = await insertLoad(dispatcher, { org_id: orgId });
    const personal = await insertLoad(dispatcher);
    const seen = async (who, id) => (await call(`/rest/v1/loads?select=id&id=eq.${id}`, { token: who.token })).body.length;
    assert.equal(await seen(dispatcher, row.id), 1);
    assert.equal(await seen(owner, row.id), 1, 'the organisation owner reads the org load');
    assert.equal(await seen(owner, personal.id), 0, 'but not a personal one');
    assert.equal(await seen(stranger, row.id), 0);

    for (const who of [owner, stranger]) {
      await call(`/rest/v1/loads?id=eq.${row.id}`, { method: 'PATCH', token: who.token, body: { rate: '$1' } });
      await call(`/rest/v1/loads?id=eq.${row.id}`, { method: 'DELETE', token: who.token });
    }
    const after = await call(`/rest/v1/loads?select=rate&id=eq.${row.id}`, { token: dispatcher.token });
    assert.deepEqual(after.body, [{ rate: '' }]);

    const copied = await call(`/rest/v1/loads?id=eq.${row.id}&copied_at=is.null&select=copied_at`, {
      method: 'PATCH', token: dispatcher.token, headers: representation, body: { copied_at: '2026-01-01T00:00:00.000Z' },
    });
    assert.equal(copied.body.length, 1);
    const again = await call(`/rest/v1/loads?id=eq.${row.id}&copied_at=is.null&select=copied_at`, {
      method: 'PATCH', token: dispatcher.token, headers: representation, body: { copied_at: '2026-02-01T00:00:00.000Z' },
    });
    assert.equal(again.body.length, 0, 'the first copy time stays');
  });

  it('deletes the personal loads with the account and keeps those of an organisation that stays', async () => {
    const leaver = await account('leaver');
    await server.context.db.query(
      `insert into organization_members (org_id, user_id, role, status, created_at)
       values ($1, $2, 'dispatcher', 'active', '2025-01-01T00:00:00Z')`,
      [orgId, leaver.id],
    );
    const personal = await insertLoad(leaver);
    const org = await insertLoad(leaver, { org_id: orgId });
    const res = await call('/functions/v1/delete-account', { method: 'POST', token: leaver.token, body: { confirm: 'DELETE' } });
    assert.equal(res.status, 200);
    const ids = (await call('/rest/v1/loads?select=id,user_id,captured_by_email', { token: owner.token })).body;
    assert.ok(!ids.some((r) => r.id === personal.id));
    const kept = ids.find((r) => r.id === org.id);
    assert.equal(kept.user_id, null);
    assert.equal(kept.captured_by_email, leaver.email);
  });
});

describe('capture functions', () => {
  let user;
  before(async () => {
    user = await account('capturer');
  });
  const invoke = (name, body, token = user.token) => call(`/functions/v1/${name}`, { method: 'POST', token, body });

  it('answers a speech token and a fresh capture id to a signed-in user only', async () => {
    const first = await invoke('deepgram-token', { source: 'mic' });
    const second = await invoke('deepgram-token', { source: null });
    assert.equal(first.status, 200);
    assert.ok(first.body.access_token.length > 10);
    assert.notEqual(first.body.capture_id, second.body.capture_id);
    assert.equal((await invoke('deepgram-token', { source: 'both' })).status, 400);
    assert.equal((await invoke('deepgram-token', {}, KEY)).status, 401);
  });

  it('extracts a scripted call exactly and any other text with the rules', async () => {
    const script = EXTRACT_SCRIPTS[1];
    const scripted = await invoke('extract', { transcript: `  ${script.transcript.toUpperCase()} `, capture_id: 'c1' });
    assert.equal(scripted.status, 200);
    assert.equal(scripted.body.data.rate, script.data.rate);
    assert.equal(scripted.body.data.driver_location, '');
    assert.equal(Object.keys(scripted.body.data).length, 18);
    assert.equal(scripted.body.confidence.rate, 0.9);
    const ruled = await invoke('extract', { transcript: 'It picks up in Reno, Nevada and delivers to Boise, Idaho.' });
    assert.equal(ruled.body.data.pickup_location, 'Reno, NV');
    for (const transcript of ['', '   ', 42, undefined]) {
      const res = await invoke('extract', { transcript });
      assert.equal(res.status, 400);
      assert.equal(typeof res.body.error, 'string');
    }
  });

  it('scores a finished call of one\'s own: records the request and fills the scoring columns', async () => {
    const transcript = EXTRACT_SCRIPTS[0].transcript;
    const row = await insertLoad(user, { transcript, outcome: 'lost' });
    const other = await account('other');
    assert.equal((await invoke('score-call', { action: 'score', load_id: row.id }, other.token)).status, 404);
    assert.equal((await invoke('score-call', { action: 'grade', load_id: row.id })).status, 400);
    const res = await invoke('score-call', { action: 'score', load_id: row.id });
    assert.equal(res.status, 200);
    const [scored] = (await call(`/rest/v1/loads?select=*&id=eq.${row.id}`, { token: user.token })).body;
    assert.ok(scored.call_score >= 60 && scored.call_score <= 95);
    assert.equal(scored.call_score_skipped, false);
    assert.equal(typeof scored.call_checks, 'object');
    assert.equal(scored.loss_reason, 'rate_too_low');
    const { body: log } = await call('/devstack/v1/functions');
    assert.ok(log.score.some((r) => r.load_id === row.id && r.outcome === 'lost'));
  });
});
