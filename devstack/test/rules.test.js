// The row-rule table on every engine: the policies, grants and procedure checks of
// backend/migrations decide each (caller, action, target), on PGlite as on PostgreSQL 15.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { assume } from '../../backend/functions/_shared/db.js';
import { engines, probe } from '../rules/engines.js';
import { callerFor, writeFixture } from '../rules/fixture.js';
import { RULES } from '../rules/table.js';

for (const engine of engines()) {
  describe(`row rules on ${engine.name}`, () => {
    let db;
    before(async () => {
      db = await engine.open();
      await writeFixture(db);
    });
    after(() => db?.close());

    for (const [caller, action, target, sql, expected] of RULES) {
      it(`${caller} may${expected === 'allowed' ? '' : ' not'} ${action} ${target}`, async () => {
        const outcome = await probe(db, callerFor(caller), sql, assume);
        assert.equal(outcome.allowed ? 'allowed' : 'refused', expected, outcome.error ?? `reached ${outcome.rows.length} rows`);
      });
    }

    it('fills the capturing address from the claims and refuses a load that breaks a check', async () => {
      const dispatcher = callerFor('dispatcher');
      const saved = await probe(db, dispatcher, `insert into public.loads (user_id) values ('${dispatcher.claims.sub}') returning captured_by_email, outcome, status`, assume);
      assert.deepEqual(saved.rows, [{ captured_by_email: 'dispatcher@a.test', outcome: 'pending', status: 'active' }]);
      for (const bad of [`miles = -1`, `outcome = 'won'`, `confidence = '{"rate": 5}'`]) {
        const outcome = await probe(db, dispatcher, `update public.loads set ${bad} where user_id = auth.uid() returning id`, assume);
        assert.match(outcome.error ?? '', /^23514 /, bad);
      }
    });

    it('answers the session status of the one-computer rule', async () => {
      const status = async (caller) => (await probe(db, caller, 'select public.session_status() as s', assume)).rows[0].s;
      const dispatcher = callerFor('dispatcher');
      assert.equal(await status(dispatcher), 'active');
      assert.equal(await status(callerFor('deleted')), 'ended');
      assert.equal(await status({ role: 'authenticated', claims: { ...dispatcher.claims, session_id: 'not-a-uuid' } }), 'ended');
      // Another sign-in of the same account replaces this session.
      await db.query(`insert into auth.sessions (id, user_id) values (gen_random_uuid(), $1)`, [dispatcher.claims.sub]);
      assert.equal(await status(dispatcher), 'replaced');
      // A session of someone else's id is not the caller's.
      const forged = { role: 'authenticated', claims: { ...callerFor('outsider').claims, session_id: callerFor('admin').claims.session_id } };
      assert.equal(await status(forged), 'ended');
    });

    it('deletes an account with the server-side procedure: personal loads go, organisation loads stay', async () => {
      const colleague = callerFor('colleague').claims.sub;
      const [{ outcome }] = await db.query('select app.delete_account($1) as outcome', [colleague]);
      assert.equal(outcome, 'deleted');
      const kept = await db.query(`select user_id, captured_by_email from public.loads where captured_by_email = 'colleague@a.test'`);
      assert.deepEqual(kept, [{ user_id: null, captured_by_email: 'colleague@a.test' }]);
      const [{ refused }] = await db.query('select app.delete_account($1) as refused', [callerFor('owner').claims.sub]);
      assert.equal(refused, 'org_has_members');
    });
  });
}
