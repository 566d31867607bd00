// The sample history: the generated file is sane, and the seeding hook gives an account
// weeks of loads that the pages' client reads back with their scores and loss reasons.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { it } from 'node:test';
import { KEY, backendForTests, confirmedAccount, hook } from './support.js';

const stand = backendForTests();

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
  const who = await confirmedAccount(stand, 'seed');
  const seeded = await (await hook(stand, '/devstack/v1/seed-history', { email: who.email })).json();
  assert.ok(seeded.seeded >= 30);
  const res = await fetch(
    `${stand.base}/rest/v1/loads?select=id,title,outcome,call_score,call_checks,loss_reason,created_at&user_id=eq.${who.id}&order=created_at.desc`,
    { headers: { apikey: KEY, Authorization: `Bearer ${who.token}` } },
  );
  const rows = await res.json();
  assert.equal(rows.length, seeded.seeded);
  assert.ok(Date.parse(rows[0].created_at) > Date.now() - 86_400_000, 'the newest is from today');
  const scored = rows.find((r) => r.call_score !== null);
  assert.equal(typeof scored.call_checks, 'object');
  assert.equal((await hook(stand, '/devstack/v1/seed-history', { email: 'nobody@example.test' })).status, 404);
  const more = await (await hook(stand, '/devstack/v1/seed-history', { email: who.email, count: 120 })).json();
  assert.equal(more.seeded, 120);
  for (const count of [-1, 1.5, '10', 5001]) {
    assert.equal((await hook(stand, '/devstack/v1/seed-history', { email: who.email, count })).status, 400, String(count));
  }
  assert.equal((await hook(stand, '/devstack/v1/seed-history', { email: who.email }, 'wrong')).status, 401);
});
