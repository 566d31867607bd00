// The sample history: the generated file is sane, and the seeding hook gives an account
// weeks of loads that the pages' client reads back with their scores and loss reasons.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { once } from 'node:events';
import { after, before, it } from 'node:test';
import { createBackend } from '../backend/app.js';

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

const json = (body) => ({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
const authed = (token) => ({ headers: { apikey: KEY, Authorization: `Bearer ${token}` } });

it('the history file holds weeks of loads with outcomes, scores and loss reasons', () => {
  const { loads } = JSON.parse(readFileSync(new URL('../seed/history.json', import.meta.url), 'utf8'));
  assert.ok(loads.length >= 30);
  const days = loads.map((l) => l.age_minutes / 1440);
  assert.ok(Math.max(...days) > 21, 'spans several weeks');
  assert.ok(loads.filter((l) => typeof l.call_score === 'number').length >= 10, 'enough scored calls for a verdict');
  assert.ok(loads.filter((l) => l.outcome === 'lost' && l.loss_reason).length >= 5, 'enough explained losses');
  assert.ok(loads.every((l) => l.outcome !== 'lost' || l.loss_reason === null || typeof l.loss_reason === 'string'));
  assert.ok(loads.every((l) => l.loss_reason === null || l.outcome === 'lost'), 'reasons only on lost loads');
});

it('seeds an account through the hook, readable as its own loads', async () => {
  const email = `seed-${randomUUID().slice(0, 8)}@example.test`;
  await fetch(`${base}/auth/v1/signup`, { ...json({ email, password: 'secret1' }), headers: { apikey: KEY, 'Content-Type': 'application/json' } });
  const codes = await (await fetch(`${base}/devstack/v1/codes?email=${encodeURIComponent(email)}`)).json();
  const verify = await fetch(`${base}/auth/v1/verify`, {
    ...json({ email, token: codes.codes[0].code, type: 'email' }),
    headers: { apikey: KEY, 'Content-Type': 'application/json' },
  });
  const session = await verify.json();

  const seeded = await (await fetch(`${base}/devstack/v1/seed-history`, json({ email }))).json();
  assert.ok(seeded.seeded >= 30);
  const res = await fetch(
    `${base}/rest/v1/loads?select=id,title,outcome,call_score,call_checks,loss_reason,created_at&user_id=eq.${session.user.id}&order=created_at.desc`,
    authed(session.access_token),
  );
  const rows = await res.json();
  assert.equal(rows.length, seeded.seeded);
  assert.ok(Date.parse(rows[0].created_at) > Date.now() - 86_400_000, 'the newest is from today');
  const scored = rows.find((r) => r.call_score !== null);
  assert.equal(typeof scored.call_checks, 'object');
  assert.equal((await fetch(`${base}/devstack/v1/seed-history`, json({ email: 'nobody@example.test' }))).status, 404);
});
