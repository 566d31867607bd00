// The row-rule table on every engine: the policies, grants and procedure checks of
// backend/migrations decide each (caller, action, target), on PGlite as on PostgreSQL 15.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { assume } from '../../backend/functions/_shared/db.js';
import { engines, probe } from '../rules/engines.js';
import { ORGS, USERS, callerFor, writeFixture } from '../rules/fixture.js';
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

    it('answers peer medians over enough scored colleagues of the caller\'s own organisation only', async () => {
      const extra = { id: '00000000-0000-4000-8000-000000000099', email: 'extra@a.test' };
      // Ten calls each: the score of every call, and how many of the ten were booked (the rest lost).
      const calls = async (user, org, score, booked, count = 10) => {
        for (let i = 0; i < count; i += 1) {
          await db.query(
            `insert into public.loads (user_id, org_id, transcript, call_score, outcome) values ($1, $2, 'peer-medians', $3, $4)`,
            [user, org, score, i < booked ? 'booked' : 'lost'],
          );
        }
      };
      const medians = async (name) => {
        const outcome = await probe(db, callerFor(name), 'select * from public.peer_medians()', assume);
        return outcome.rows[0] ?? outcome.error;
      };
      const none = { median_process_score: null, median_booking_rate: null, peer_count: 0 };
      try {
        await calls(USERS.owner.id, ORGS.a, 60, 5);
        await calls(USERS.admin.id, ORGS.a, 70, 6);
        await calls(USERS.colleague.id, ORGS.a, 80, 7);
        // None of these may move the medians: the caller's own calls, a peer's personal
        // loads, a removed member's, and another organisation's.
        await calls(USERS.dispatcher.id, ORGS.a, 10, 0);
        await calls(USERS.admin.id, null, 0, 0);
        await calls(USERS.former.id, ORGS.a, 100, 10);
        await calls(USERS.bOwner.id, ORGS.b, 100, 10);
        assert.deepEqual(await medians('dispatcher'), none, 'three peers are too few');

        await db.query(`insert into auth.users (id, email, email_confirmed_at) values ($1, $2, now())`, [extra.id, extra.email]);
        await db.query(
          `insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at)
           values ($1, $2, $3, 'dispatcher', 'active', now())`,
          [ORGS.a, extra.id, extra.email],
        );
        await calls(extra.id, ORGS.a, 90, 8, 9);
        assert.deepEqual(await medians('dispatcher'), none, 'a fourth peer with nine scored calls does not count yet');
        await calls(extra.id, ORGS.a, 90, 0, 1);
        assert.deepEqual(await medians('dispatcher'), { median_process_score: 75, median_booking_rate: 0.65, peer_count: 4 });

        for (const name of ['outsider', 'bOwner', 'former']) assert.deepEqual(await medians(name), none, name);
        assert.match(await medians('anon'), /^42501 /);
      } finally {
        await db.query(`delete from public.loads where transcript = 'peer-medians'`);
        await db.query('delete from public.organization_members where user_id = $1', [extra.id]);
        await db.query('delete from auth.users where id = $1', [extra.id]);
      }
    });

    it("keeps another organisation's invitation from a team-made login until its holder confirms the address with a code", async () => {
      const made = { id: '00000000-0000-4000-8000-000000000098', email: 'handed-over@x.test' };
      const as = (method) => ({
        role: 'authenticated',
        claims: { sub: made.id, email: made.email, role: 'authenticated', aud: 'authenticated', amr: [{ method, timestamp: 1 }] },
      });
      const run = (caller, sql) => db.transaction(async (q) => {
        await assume(q, caller);
        return q(sql);
      });
      try {
        // A's admin makes the login (as member-accounts does), then B invites the address.
        await db.query(`insert into auth.users (id, email, email_confirmed_at) values ($1, $2, now())`, [made.id, made.email]);
        await db.query(`insert into app.team_made_logins (user_id, org_id) values ($1, $2)`, [made.id, ORGS.a]);
        await db.query(
          `insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at, provisioned_at)
           values ($1, $2, $3, 'dispatcher', 'active', now(), now())`,
          [ORGS.a, made.id, made.email],
        );
        const [invite] = await db.query(
          `insert into public.organization_members (org_id, invited_email, role, status) values ($1, $2, 'admin', 'invited') returning id`,
          [ORGS.b, made.email],
        );
        const seen = async () => (await run(as('password'), `select id from public.organization_members where status = 'invited'`)).map((r) => r.id);
        assert.deepEqual(await seen(), []);
        assert.deepEqual(await run(as('password'), `select id from public.organizations where id = '${ORGS.b}'`), []);
        await db.query(`update public.organization_members set status = 'removed' where user_id = $1`, [made.id]);
        await assert.rejects(run(as('password'), `select public.accept_invite('${invite.id}')`), /no longer open/);
        await assert.rejects(run(as('password'), 'select public.confirm_login_holder()'), /code we mail/);
        assert.deepEqual((await run(as('password'), 'select public.login_needs_confirmation() as n'))[0].n, true);
        // The holder signs in with the mailed code and the confirmation is recorded.
        await run(as('otp'), 'select public.confirm_login_holder()');
        assert.deepEqual((await run(as('password'), 'select public.login_needs_confirmation() as n'))[0].n, false);
        assert.deepEqual(await seen(), [invite.id]);
        await run(as('password'), `select public.accept_invite('${invite.id}')`);
        const [joined] = await db.query(`select status, user_id from public.organization_members where id = $1`, [invite.id]);
        assert.deepEqual(joined, { status: 'active', user_id: made.id });
      } finally {
        await db.query('delete from public.organization_members where invited_email = $1', [made.email]);
        await db.query('delete from auth.users where id = $1', [made.id]);
      }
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
