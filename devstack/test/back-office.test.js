// The back office, the Telegram link and the bot's webhook as the hosted runtime calls
// them (Request → Response), on every engine, with the rules fixture's people: the
// owner is the founding staff member, everybody else is not staff.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { assume } from '../../backend/functions/_shared/db.js';
import { buildDriverMessage, driverMessageCopyText } from '../../backend/functions/_shared/driverMessage.js';
import { FUNCTIONS } from '../../backend/functions/index.js';
import { LINKED_TEXT, STALE_TEXT } from '../../backend/functions/telegram-bot/handler.js';
import { engines } from '../rules/engines.js';
import { ROWS, USERS, callerFor, writeFixture } from '../rules/fixture.js';

const WEBHOOK_SECRET = 'webhook-secret-of-the-test';

function fakeMessenger() {
  const sent = [];
  const blocked = new Set();
  return {
    sent,
    blocked,
    webhookSecret: WEBHOOK_SECRET,
    startLink: ({ payload }) => `https://t.me/test_bot?start=${payload}`,
    async send({ chatId, text }) {
      if (blocked.has(chatId)) return { reachable: false };
      sent.push({ chatId, text });
      return { reachable: true };
    },
  };
}

// Every staff action with a body that would pass its own checks.
const STAFF_ACTIONS = [
  ['alerts', {}],
  ['staff_list', {}],
  ['staff_add', { email: USERS.dispatcher.email }],
  ['staff_remove', { user_id: USERS.owner.id }],
  ['releases_list', {}],
  ['release_update', { version: '9.9.9', required: true }],
  ['usage_dashboard', {}],
  ['usage_exclude', { email: USERS.colleague.email }],
  ['usage_include', { user_id: USERS.colleague.id }],
  ['feedback_list', {}],
  ['feedback_reviewed', { feedback_id: ROWS.loadPersonal }],
  ['testimonial_decide', { consent_id: ROWS.loadPersonal, decision: 'approved' }],
];

for (const engine of engines()) {
  describe(`back office and Telegram on ${engine.name}`, () => {
    let db;
    let env;
    const messenger = fakeMessenger();
    before(async () => {
      db = await engine.open();
      await writeFixture(db);
      await db.query('insert into app.staff_members (user_id) values ($1)', [USERS.owner.id]);
      env = {
        db,
        adapters: { messenger: () => messenger },
        verify: async (token) => (Object.hasOwn(USERS, token) ? callerFor(token).claims : null),
        log: () => {},
        usageTimezone: 'UTC',
      };
    });
    after(() => db?.close());

    const invoke = async (name, body, token = 'dispatcher', headers = {}) => {
      const request = new Request(`http://functions.test/${name}`, {
        method: 'POST',
        headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers },
        body: JSON.stringify(body),
      });
      const response = await FUNCTIONS[name](request, env);
      return { status: response.status, body: await response.json() };
    };
    const staff = (action, fields = {}, token = 'owner') => invoke('staff', { action, ...fields }, token);
    const auditCount = async () => Number((await db.query('select count(*)::int as n from app.staff_audit'))[0].n);

    it('refuses every staff action to a caller who is not staff, and changes nothing', async () => {
      const before = await auditCount();
      for (const name of ['dispatcher', 'admin', 'outsider']) {
        assert.deepEqual(await staff('me', {}, name), { status: 200, body: { staff: false } }, name);
        for (const [action, fields] of [...STAFF_ACTIONS, ['no_such_action', {}]]) {
          assert.deepEqual(await staff(action, fields, name), { status: 403, body: { error: 'Only staff can do that.' } }, `${name} ${action}`);
        }
      }
      assert.equal(await auditCount(), before);
      const [{ n }] = await db.query('select count(*)::int as n from app.staff_members');
      assert.equal(n, 1);
      assert.equal((await db.query('select required from public.releases where version = $1', ['9.9.9']))[0].required, false);
    });

    it('keeps the staff list: adds existing accounts only, never removes the last member, records each change', async () => {
      assert.deepEqual((await staff('me')).body, { staff: true });
      assert.equal((await staff('staff_add', { email: 'nobody@x.test' })).status, 404);
      assert.deepEqual(await staff('staff_remove', { user_id: USERS.owner.id }), {
        status: 409,
        body: { error: 'The last staff member cannot be removed.' },
      });
      const added = await staff('staff_add', { email: `  ${USERS.admin.email.toUpperCase()} ` });
      assert.equal(added.status, 200);
      assert.deepEqual(
        added.body.staff.map((m) => [m.email, m.added_by]),
        [[USERS.owner.email, ''], [USERS.admin.email, USERS.owner.email]],
      );
      // The new member acts as staff at once; the owner may now be removed, by anyone on staff.
      const removed = await staff('staff_remove', { user_id: USERS.owner.id }, 'admin');
      assert.deepEqual(removed.body.staff.map((m) => m.email), [USERS.admin.email]);
      assert.equal((await staff('me', {}, 'owner')).body.staff, false);
      await staff('staff_add', { email: USERS.owner.email }, 'admin');
      await staff('staff_remove', { user_id: USERS.admin.id });

      const { audit } = (await staff('alerts')).body;
      assert.deepEqual(
        audit.slice(0, 4).map((a) => [a.actor_email, a.action, a.target_email, a.details.result]),
        [
          [USERS.owner.email, 'staff_remove', USERS.admin.email, 'removed'],
          [USERS.admin.email, 'staff_add', USERS.owner.email, 'added'],
          [USERS.admin.email, 'staff_remove', USERS.owner.email, 'removed'],
          [USERS.owner.email, 'staff_add', USERS.admin.email, 'added'],
        ],
      );
    });

    it('edits the releases the update check offers, one field per request', async () => {
      await db.query(
        `insert into public.releases (version, notes, package_object, package_signature) values ('10.0.0', 'next', '10.0.0.tar.gz', 'sig'),
         ('10.0.1', 'unsigned', null, null)`,
      );
      const offered = async () => {
        const response = await FUNCTIONS['app-update'](new Request('http://functions.test/app-update?current=9.9.9&channel=direct'), env);
        return (await response.json()).update?.version ?? null;
      };
      assert.equal(await offered(), null);
      for (const [fields, status] of [
        [{ version: '10.0.0' }, 400],
        [{ version: '10.0.0', status: 'published', required: true }, 400],
        [{ version: '10.0.0', status: 'live' }, 400],
        [{ version: '10.0.0', required: 'yes' }, 400],
        [{ version: '11.0.0', required: true }, 404],
        [{ version: '10.0.1', status: 'published' }, 409],
      ]) {
        assert.equal((await staff('release_update', fields)).status, status, JSON.stringify(fields));
      }
      const published = await staff('release_update', { version: '10.0.0', status: 'published' });
      const row = published.body.releases.find((r) => r.version === '10.0.0');
      assert.equal(row.status, 'published');
      assert.ok(row.published_at);
      assert.equal(await offered(), '10.0.0');
      await staff('release_update', { version: '10.0.0', status: 'draft' });
      assert.equal(await offered(), null);
      const listed = (await staff('releases_list')).body.releases.find((r) => r.version === '10.0.0');
      assert.deepEqual([listed.status, listed.published_at], ['draft', null]);
    });

    it('feedback reaches the back office with its author, organisation and lane; quotes are decided there', async () => {
      await db.query(`update public.loads set pickup_location = 'Dallas, TX', delivery_location = 'Atlanta, GA' where id = $1`, [ROWS.loadOrg]);
      const submit = (args) =>
        db.transaction(async (q) => {
          await assume(q, callerFor('dispatcher'));
          const [{ id }] = await q(
            `select public.submit_feedback(p_worked => $1, p_failed => $2, p_change => '', p_source => $3, p_load_id => $4,
               p_app_version => '0.9.3', p_testimonial => $5) as id`,
            args,
          );
          return id;
        });
      const quote = { quote: 'Saves me an hour a day', attribution: 'name_company', display_name: 'Dana', company_name: 'A Freight', logo_permission: true, consent_text: 'I agree.' };
      await submit(['  Fast fields\n', '', 'after_load', ROWS.loadOrg, JSON.stringify(quote)]);
      await submit(['Menu words', '', 'menu', null, null]);

      const { feedback } = (await staff('feedback_list')).body;
      const [fromMenu, afterLoad] = feedback;
      assert.deepEqual(
        [fromMenu.email, fromMenu.source, fromMenu.lane, fromMenu.testimonial],
        [USERS.dispatcher.email, 'menu', null, null],
      );
      assert.deepEqual(
        [afterLoad.worked, afterLoad.org_name, afterLoad.lane, afterLoad.app_version],
        ['  Fast fields\n', 'A Freight', 'Dallas, TX → Atlanta, GA', '0.9.3'],
      );
      assert.equal(afterLoad.testimonial.status, 'pending');
      assert.equal(afterLoad.testimonial.logo_permission, true);

      const read = await staff('feedback_reviewed', { feedback_id: afterLoad.id });
      assert.ok(read.body.feedback.find((f) => f.id === afterLoad.id).reviewed_at);
      assert.equal((await staff('testimonial_decide', { consent_id: afterLoad.testimonial.id, decision: 'maybe' })).status, 400);
      const approved = await staff('testimonial_decide', { consent_id: afterLoad.testimonial.id, decision: 'approved', reason: 'ignored' });
      const decided = approved.body.feedback.find((f) => f.id === afterLoad.id).testimonial;
      assert.deepEqual([decided.status, decided.decided_by_email, decided.decision_note], ['approved', USERS.owner.email, null]);
      assert.equal((await staff('testimonial_decide', { consent_id: afterLoad.testimonial.id, decision: 'rejected', reason: '' })).status, 409);
      await staff('testimonial_decide', { consent_id: afterLoad.testimonial.id, decision: 'withdrawn', reason: 'Dana, by mail, Aug 14' });
      // Once withdrawn, a quote can never be approved (or withdrawn) again.
      for (const decision of ['withdrawn', 'approved']) {
        assert.equal((await staff('testimonial_decide', { consent_id: afterLoad.testimonial.id, decision, reason: 'again' })).status, 409, decision);
      }
      const [last] = (await staff('alerts')).body.audit;
      assert.deepEqual([last.action, last.details.result, last.reason], ['testimonial_decide', 'withdrawn', 'Dana, by mail, Aug 14']);
    });

    it('counts usage by week without staff and left-out accounts', async () => {
      const { body } = await staff('usage_dashboard');
      assert.equal(body.timezone, 'UTC');
      assert.equal(body.weeks.length, 8);
      const current = body.weeks.at(-1);
      assert.equal(current.is_current, true);
      assert.equal(current.signups_returned, null);
      // The fixture's loads were saved now by dispatcher, colleague, outsider, bOwner, admin
      // and former; the owner is staff.
      assert.equal(current.active_dispatchers, 6);
      const excluded = await staff('usage_exclude', { email: USERS.colleague.email });
      assert.deepEqual(excluded.body.excluded, [{ user_id: USERS.colleague.id, email: USERS.colleague.email }]);
      assert.equal((await staff('usage_dashboard')).body.weeks.at(-1).active_dispatchers, 5);
      assert.deepEqual((await staff('usage_include', { user_id: USERS.colleague.id })).body.excluded, []);
      assert.equal((await staff('usage_include', { user_id: USERS.colleague.id })).status, 404);
    });

    describe('Telegram', () => {
      const start = (payload, chatId = 77, secret = WEBHOOK_SECRET) =>
        invoke('telegram-bot', { message: { chat: { id: chatId }, from: { username: 'dana_d' }, text: `/start ${payload}` } }, null, {
          'X-Telegram-Bot-Api-Secret-Token': secret,
        });
      const payloadOf = (url) => url.split('?start=')[1];

      it('links a chat once per start payload, only before it expires, to the account that asked', async () => {
        assert.deepEqual((await invoke('telegram-link', { action: 'status' })).body, { connected: false });
        const first = payloadOf((await invoke('telegram-link', { action: 'connect' })).body.url);
        assert.match(first, /^[A-Za-z0-9_-]{43}$/);
        assert.equal((await start(first, 77, 'wrong')).status, 401);
        // A newer link replaces the older one.
        const second = payloadOf((await invoke('telegram-link', { action: 'connect' })).body.url);
        assert.equal((await start(first)).body.linked, false);
        assert.deepEqual((await start(second)).body, { ok: true, linked: true });
        assert.equal(messenger.sent.at(-1).text, LINKED_TEXT);
        assert.deepEqual((await invoke('telegram-link', { action: 'status' })).body, { connected: true, username: 'dana_d' });
        // The same Start again from the linked chat (the messenger redelivers an update whose
        // reply failed) is still linked; a failed reply never fails the webhook.
        const failing = messenger.send;
        messenger.send = async () => {
          throw new Error('Telegram did not take the message');
        };
        assert.deepEqual(await start(second), { status: 200, body: { ok: true, linked: true } });
        messenger.send = failing;
        assert.deepEqual((await start(second)).body, { ok: true, linked: true });
        assert.equal(messenger.sent.at(-1).text, LINKED_TEXT);
        // Used once: a second Start from another chat links nothing.
        assert.equal((await start(second, 99)).body.linked, false);
        assert.equal(messenger.sent.at(-1).text, STALE_TEXT);
        assert.deepEqual((await invoke('telegram-link', { action: 'status' }, 'colleague')).body, { connected: false });

        const late = payloadOf((await invoke('telegram-link', { action: 'connect' }, 'colleague')).body.url);
        await db.query(`update app.telegram_start_tokens set expires_at = now() - interval '1 second' where user_id = $1`, [USERS.colleague.id]);
        assert.equal((await start(late, 55)).body.linked, false);
        assert.deepEqual((await invoke('telegram-link', { action: 'status' }, 'colleague')).body, { connected: false });
      });

      it("sends only the caller's own load, as its driver message; a blocked chat unlinks", async () => {
        await db.query(`update public.loads set pickup_location = 'Dallas, TX', rate = '$2,100' where id = $1`, [ROWS.loadPersonal]);
        for (const [token, load] of [
          ['dispatcher', ROWS.loadColleague],
          ['owner', ROWS.loadOrg],
          ['dispatcher', '00000000-0000-4000-8000-000000000999'],
        ]) {
          assert.equal((await invoke('telegram-link', { action: 'send_load', load_id: load }, token)).status, 404, `${token} ${load}`);
        }
        assert.equal((await invoke('telegram-link', { action: 'send_load', load_id: 'nope' })).status, 400);
        const count = messenger.sent.length;
        assert.deepEqual((await invoke('telegram-link', { action: 'send_load', load_id: ROWS.loadPersonal })).body, {
          sent: true,
          disconnected: false,
        });
        assert.equal(messenger.sent.length, count + 1);
        const [row] = await db.query('select * from public.loads where id = $1', [ROWS.loadPersonal]);
        assert.deepEqual(messenger.sent.at(-1), { chatId: 77, text: driverMessageCopyText(buildDriverMessage(row)) });
        assert.match(messenger.sent.at(-1).text, /Dallas, TX/);

        messenger.blocked.add(77);
        assert.deepEqual((await invoke('telegram-link', { action: 'send_load', load_id: ROWS.loadPersonal })).body, {
          sent: false,
          disconnected: true,
        });
        assert.deepEqual((await invoke('telegram-link', { action: 'status' })).body, { connected: false });
        assert.equal((await invoke('telegram-link', { action: 'disconnect' })).status, 200);
        assert.equal((await invoke('telegram-link', { action: 'dance' })).status, 400);
      });
    });
  });
}
