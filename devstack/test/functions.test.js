// The server functions of backend/functions called directly, as the hosted runtime calls
// them (Request → Response), with fake adapters and the database of the rules fixture.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { adaptersFromEnv, cleanExtraction, LOAD_FIELDS } from '../../backend/functions/_shared/adapters.js';
import { asCaller } from '../../backend/functions/_shared/db.js';
import { verifyHs256 } from '../../backend/functions/_shared/jwt.js';
import { FUNCTIONS, PUBLIC_FUNCTIONS } from '../../backend/functions/index.js';
import { signJwt } from '../backend/crypto.js';
import { engines } from '../rules/engines.js';
import { ORGS, ROWS, USERS, callerFor, writeFixture } from '../rules/fixture.js';

const [pglite] = engines();

function fakeAdapters() {
  const calls = [];
  const logins = new Map();
  return {
    calls,
    logins,
    authAdmin: {
      createUser: async ({ email, password }) => {
        const id = `00000000-0000-4000-8000-${String(900 + logins.size).padStart(12, '0')}`;
        // The login must exist for the membership's foreign key, as the auth service makes it.
        await calls.db.query('insert into auth.users (id, email, email_confirmed_at) values ($1, $2, now())', [id, email]);
        logins.set(id, { email, password });
        return { id };
      },
      setPassword: async (userId, password) => {
        logins.set(userId, { ...logins.get(userId), password });
        return { id: userId };
      },
    },
    speechToken: async (args) => {
      calls.push(['speechToken', args]);
      return { access_token: 'granted', expires_in: 60 };
    },
    extract: async (transcript, args) => {
      calls.push(['extract', transcript, args]);
      return { data: { rate: '$1' }, confidence: { rate: 0.5 } };
    },
    score: async (args) => {
      calls.push(['score', args]);
      return args.transcript.length < 10
        ? { call_score: null, call_checks: null }
        : { call_score: 77, call_checks: { greeting: true }, loss_reason: 'rate', loss_reason_source: 'model' };
    },
  };
}

describe('server function handlers', () => {
  let db;
  let env;
  const logged = [];
  before(async () => {
    db = await pglite.open();
    await writeFixture(db);
    env = {
      db,
      adapters: fakeAdapters(),
      // Tokens here are the user's name; the real check is the platform's.
      verify: async (token) => (Object.hasOwn(USERS, token) ? callerFor(token).claims : null),
      log: (line) => logged.push(line),
    };
    env.adapters.calls.db = db;
  });
  after(() => db?.close());

  const invoke = async (name, body, { token = 'dispatcher', method = 'POST' } = {}) => {
    const request = new Request(`http://functions.test/${name}`, {
      method,
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      body: method === 'POST' ? (typeof body === 'string' ? body : JSON.stringify(body)) : undefined,
    });
    const response = await FUNCTIONS[name](request, env);
    return { status: response.status, body: await response.json() };
  };

  it('refuses callers without a valid token, other methods and bodies that are not objects, for every function', async () => {
    for (const name of Object.keys(FUNCTIONS).filter((n) => !PUBLIC_FUNCTIONS.has(n))) {
      assert.deepEqual(await invoke(name, {}, { token: null }), { status: 401, body: { error: 'Please sign in again.' } }, name);
      assert.equal((await invoke(name, {}, { token: 'made-up' })).status, 401, name);
      assert.equal((await invoke(name, null, { method: 'GET' })).status, 405, name);
      for (const body of ['[1]', '"text"', '{not json']) assert.equal((await invoke(name, body)).status, 400, `${name} ${body}`);
    }
  });

  it('deepgram-token: checks the source, asks the adapter and tags the capture', async () => {
    assert.equal((await invoke('deepgram-token', { source: 'both' })).status, 400);
    const res = await invoke('deepgram-token', { source: 'mic' });
    assert.equal(res.status, 200);
    assert.equal(res.body.access_token, 'granted');
    assert.match(res.body.capture_id, /^[0-9a-f-]{36}$/);
    assert.deepEqual(env.adapters.calls.at(-1), ['speechToken', { userId: USERS.dispatcher.id, source: 'mic', captureId: res.body.capture_id }]);
  });

  it('extract: refuses blank or oversized text and hands the rest to the adapter', async () => {
    for (const transcript of ['', '  ', 7, undefined]) assert.equal((await invoke('extract', { transcript })).status, 400);
    assert.equal((await invoke('extract', { transcript: 'x'.repeat(200_001) })).status, 413);
    const res = await invoke('extract', { transcript: 'Dallas to Atlanta', capture_id: 'c-1' });
    assert.deepEqual(res.body, { data: { rate: '$1' }, confidence: { rate: 0.5 } });
    assert.deepEqual(env.adapters.calls.at(-1), ['extract', 'Dallas to Atlanta', { userId: USERS.dispatcher.id, captureId: 'c-1' }]);
  });

  it('score-call: scores only the caller\'s own load and writes the scoring columns', async () => {
    assert.equal((await invoke('score-call', { action: 'review' })).status, 400);
    assert.equal((await invoke('score-call', { action: 'score' })).status, 400);
    // Not one's own, seen by an owner, or not an id at all: not found, and nothing scored.
    for (const [token, load] of [['outsider', ROWS.loadOrg], ['owner', ROWS.loadOrg], ['dispatcher', 'nope']]) {
      assert.equal((await invoke('score-call', { action: 'score', load_id: load }, { token })).status, 404, `${token} ${load}`);
    }
    await db.query(`update public.loads set transcript = 'a call long enough to judge' where id = $1`, [ROWS.loadOrg]);
    const res = await invoke('score-call', { action: 'score', load_id: ROWS.loadOrg });
    assert.deepEqual(res.body, { scored: true, call_score: 77 });
    const [row] = await db.query('select call_score, call_checks, call_score_skipped, loss_reason, loss_reason_source, call_scored_at from public.loads where id = $1', [ROWS.loadOrg]);
    assert.equal(row.call_score, 77);
    assert.deepEqual(row.call_checks, { greeting: true });
    assert.equal(row.call_score_skipped, false);
    assert.equal(row.loss_reason, 'rate');
    assert.ok(row.call_scored_at);
    assert.equal(env.adapters.calls.filter(([kind]) => kind === 'score').length, 1);
    // A call too short to judge is marked skipped.
    const skipped = await invoke('score-call', { action: 'score', load_id: ROWS.loadPersonal });
    assert.deepEqual(skipped.body, { scored: false, skipped: true });
  });

  it('score-call backlog: an owner reviews the organisation\'s finished calls in batches; others are refused', async () => {
    assert.equal((await invoke('score-call', { action: 'backlog' }, { token: 'dispatcher' })).status, 403);
    assert.equal((await invoke('score-call', { action: 'backlog' }, { token: 'outsider' })).status, 403);
    await db.query(
      `insert into public.loads (user_id, org_id, transcript, outcome)
       select $1, $2, case when i % 4 = 0 then 'short' else 'a call long enough to judge' end, case when i % 5 = 0 then 'pending' else 'booked' end
       from generate_series(1, 14) i`,
      [USERS.colleague.id, ORGS.a],
    );
    // Another organisation's calls are never reached.
    await db.query(`insert into public.loads (user_id, org_id, transcript, outcome) values ($1, $2, 'a call long enough to judge', 'lost')`, [USERS.bOwner.id, ORGS.b]);
    const runs = [];
    for (let i = 0; i < 5; i += 1) {
      const { status, body } = await invoke('score-call', { action: 'backlog' }, { token: 'owner' });
      assert.equal(status, 200);
      runs.push(body);
      if (body.remaining === 0) break;
    }
    // Calls too short to judge are counted apart from the scored ones, and once looked at
    // they no longer wait: each finished call is counted once, as scored or as too short.
    const [{ long, short }] = await db.query(
      `select count(*) filter (where call_score is not null)::integer as long,
              count(*) filter (where call_score_skipped)::integer as short
       from public.loads where org_id = $1 and outcome <> 'pending'`,
      [ORGS.a],
    );
    assert.deepEqual(runs.map((r) => r.reviewed + r.too_short), [10, long + short - 10]);
    assert.equal(runs.reduce((n, r) => n + r.reviewed, 0), long);
    assert.equal(runs.reduce((n, r) => n + r.too_short, 0), short);
    assert.equal(short, 3);
    assert.equal(runs.at(-1).remaining, 0);
    const [{ b }] = await db.query(`select count(*)::integer as b from public.loads where org_id = $1 and call_scored_at is not null`, [ORGS.b]);
    assert.equal(b, 0);
  });

  it('member-accounts: owners and admins make dispatcher and admin logins, invite existing accounts and reset provisioned ones', async () => {
    const before = env.adapters.logins.size;
    // Who may not, and what may not be made.
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'new@a.test' }, { token: 'dispatcher' })).status, 403);
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'new@a.test' }, { token: 'outsider' })).status, 403);
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'new@a.test', role: 'owner' }, { token: 'admin' })).status, 400);
    for (const role of [{ name: 'admin' }, ['admin'], 7, true]) {
      const res = await invoke('member-accounts', { action: 'create', email: 'new@a.test', role }, { token: 'admin' });
      assert.deepEqual([res.status, res.body], [400, { error: 'New accounts can be dispatchers or admins.' }], JSON.stringify(role));
    }
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'not an address' }, { token: 'admin' })).status, 400);
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'new@a.test', password: 'short' }, { token: 'admin' })).status, 400);
    assert.equal((await invoke('member-accounts', { action: 'fire' }, { token: 'admin' })).status, 400);
    assert.equal(env.adapters.logins.size, before);

    // A blank password is generated; the login joins the team at once, marked provisioned.
    const made = await invoke('member-accounts', { action: 'create', email: ' New@A.test ', password: '  ', role: 'dispatcher' }, { token: 'admin' });
    assert.equal(made.status, 200, logged.at(-1));
    assert.equal(made.body.outcome, 'created');
    assert.equal(made.body.email, 'new@a.test');
    assert.match(made.body.password, /^[A-HJ-NP-Za-km-z2-9]{14}$/);
    const [row] = await db.query(`select id, role, status, provisioned_at, user_id from public.organization_members where invited_email = 'new@a.test'`);
    assert.equal(row.status, 'active');
    assert.ok(row.provisioned_at);
    assert.equal(env.adapters.logins.get(row.user_id).password, made.body.password);
    // An address another organisation has invited still gets a login, and the answer tells
    // nothing about that invitation; the login cannot reach it until its holder confirms the
    // address with a mailed code.
    await db.query(`insert into public.organization_members (org_id, invited_email, role, status) values ($1, 'wanted@x.test', 'admin', 'invited')`, [ORGS.a]);
    const elsewhere = await invoke('member-accounts', { action: 'create', email: 'wanted@x.test' }, { token: 'bOwner' });
    assert.equal(elsewhere.status, 200);
    assert.deepEqual(Object.keys(elsewhere.body).sort(), ['email', 'outcome', 'password']);
    const [made2] = await db.query(`select user_id from public.organization_members where invited_email = 'wanted@x.test' and org_id = $1`, [ORGS.b]);
    const login = (method) => ({
      role: 'authenticated',
      claims: { sub: made2.user_id, email: 'wanted@x.test', role: 'authenticated', amr: [{ method, timestamp: 1 }] },
    });
    const invitations = (caller) =>
      asCaller(db, caller, (q) => q(`select org_id from public.organization_members where status = 'invited'`)).then((rows) => rows.map((r) => r.org_id));
    // It leaves B: A's invitation stays out of reach, whatever the session.
    await db.query(`update public.organization_members set status = 'removed' where user_id = $1`, [made2.user_id]);
    assert.deepEqual(await invitations(login('password')), []);
    await assert.rejects(asCaller(db, login('password'), (q) => q('select public.confirm_login_holder()')), /code we mail/);
    assert.deepEqual(await invitations(login('otp')), []);
    await asCaller(db, login('otp'), (q) => q('select public.confirm_login_holder()'));
    assert.deepEqual(await invitations(login('password')), [ORGS.a]);
    // The same address again is refused; an existing account is invited instead, without a password.
    assert.equal((await invoke('member-accounts', { action: 'create', email: 'new@a.test' }, { token: 'owner' })).status, 409);
    const invited = await invoke('member-accounts', { action: 'create', email: USERS.outsider.email, password: 'given-password' }, { token: 'owner' });
    assert.deepEqual(invited.body, { outcome: 'invited', email: USERS.outsider.email });
    const [invite] = await db.query(`select status, user_id, provisioned_at from public.organization_members where invited_email = $1`, [USERS.outsider.email]);
    assert.deepEqual(invite, { status: 'invited', user_id: null, provisioned_at: null });

    // Resets: a provisioned member of one's own organisation only.
    const reset = await invoke('member-accounts', { action: 'reset_password', member_id: row.id, password: null }, { token: 'owner' });
    assert.equal(reset.status, 200);
    assert.equal(reset.body.email, 'new@a.test');
    assert.notEqual(reset.body.password, made.body.password);
    assert.equal(env.adapters.logins.get(row.user_id).password, reset.body.password);
    for (const [token, member] of [
      ['admin', ROWS.memberOwner],
      ['admin', ROWS.memberColleague],
      ['admin', ROWS.memberBDispatcher],
      ['bOwner', row.id],
      ['dispatcher', row.id],
      ['admin', 'not-an-id'],
    ]) {
      const refused = await invoke('member-accounts', { action: 'reset_password', member_id: member, password: null }, { token });
      assert.equal(refused.status, 403, `${token} ${member}`);
    }
    assert.equal(env.adapters.logins.get(row.user_id).password, reset.body.password);
  });

  it('staff: answers "me" and refuses the rest', async () => {
    assert.deepEqual((await invoke('staff', { action: 'me' })).body, { staff: false });
    assert.equal((await invoke('staff', { action: 'staff_list' })).status, 403);
  });

  it('delete-account: needs DELETE, refuses an owner with people, deletes a member', async () => {
    assert.deepEqual(await invoke('delete-account', { confirm: 'yes' }), { status: 400, body: { error: 'Type DELETE to confirm.' } });
    assert.equal((await invoke('delete-account', { confirm: 'DELETE' }, { token: 'owner' })).status, 409);
    assert.deepEqual((await invoke('delete-account', { confirm: 'DELETE' }, { token: 'admin' })).body, { outcome: 'deleted' });
    assert.deepEqual(await db.query('select id from auth.users where id = $1', [USERS.admin.id]), []);
    assert.deepEqual(await db.query('select id from public.loads where id = $1', [ROWS.loadAdminPersonal]), []);
  });

  it('answers a failure of its own with 500 and a plain sentence, and logs the cause', async () => {
    const broken = { ...env, adapters: { ...env.adapters, extract: async () => { throw new Error('socket hang up'); } } };
    const response = await FUNCTIONS.extract(
      new Request('http://functions.test/extract', { method: 'POST', headers: { Authorization: 'Bearer dispatcher' }, body: '{"transcript":"x"}' }),
      broken,
    );
    assert.equal(response.status, 500);
    assert.doesNotMatch((await response.json()).error, /socket|Error/);
    assert.match(logged.at(-1), /socket hang up/);
  });
});

describe('outside-service adapters', () => {
  it('without configuration refuse with a sentence and never call out', async () => {
    const fetch = () => assert.fail('no call may go out');
    const adapters = adaptersFromEnv(() => undefined, { fetch });
    for (const [name, args] of [['speechToken', [{}]], ['extract', ['text']], ['score', [{ transcript: 't', outcome: 'lost' }]]]) {
      await assert.rejects(async () => adapters[name](...args), (err) => err.status === 503 && /not set up/.test(err.message), name);
    }
  });

  it('configured, call the speech grant and the model with their keys and keep only what fits', async () => {
    const sent = [];
    const answers = {
      'https://speech.test/grant': { access_token: 'short-lived', expires_in: 30 },
      'https://model.test/chat': {
        choices: [{ message: { content: JSON.stringify({ data: { rate: ' $2,000 ', junk: 'x', miles: 12 }, confidence: { rate: 0.8, miles: 3 } }) } }],
      },
    };
    const fetch = async (url, init) => {
      sent.push([url, init.headers.Authorization, JSON.parse(init.body)]);
      return new Response(JSON.stringify(answers[url]), { status: 200 });
    };
    const vars = { SPEECH_API_KEY: 'sk', SPEECH_TOKEN_URL: 'https://speech.test/grant', MODEL_API_URL: 'https://model.test/chat', MODEL_API_KEY: 'mk', MODEL_NAME: 'm1' };
    const adapters = adaptersFromEnv((name) => vars[name], { fetch });
    assert.deepEqual(await adapters.speechToken({}), { access_token: 'short-lived', expires_in: 30 });
    const extracted = await adapters.extract('the call');
    assert.deepEqual(Object.keys(extracted.data), LOAD_FIELDS);
    assert.equal(extracted.data.rate, '$2,000');
    assert.equal(extracted.data.miles, '');
    assert.deepEqual(extracted.confidence, { rate: 0.8 });
    assert.deepEqual(sent.map(([url, auth]) => [url, auth]), [['https://speech.test/grant', 'Token sk'], ['https://model.test/chat', 'Bearer mk']]);
    assert.equal(sent[1][2].model, 'm1');
    assert.equal(sent[1][2].messages[1].content, 'the call');
  });

  it('report a failing or unreadable outside answer as 502', async () => {
    const vars = { SPEECH_API_KEY: 'k', SPEECH_TOKEN_URL: 'https://s.test', MODEL_API_URL: 'https://m.test', MODEL_API_KEY: 'k', MODEL_NAME: 'm' };
    const failing = adaptersFromEnv((n) => vars[n], { fetch: async () => new Response('no', { status: 500 }) });
    await assert.rejects(failing.speechToken({}), (err) => err.status === 502);
    await assert.rejects(failing.extract('t'), (err) => err.status === 502);
    const garbled = adaptersFromEnv((n) => vars[n], {
      fetch: async () => new Response(JSON.stringify({ choices: [{ message: { content: 'not json' } }] })),
    });
    await assert.rejects(garbled.score({ transcript: 't', outcome: 'booked' }), (err) => err.status === 502);
  });

  it('cleanExtraction keeps the record\'s fields as text and confidences from 0 to 1', () => {
    assert.deepEqual(cleanExtraction(null).confidence, {});
    assert.equal(Object.values(cleanExtraction({ data: 'x' }).data).join(''), '');
  });
});

describe('the hosted token check', () => {
  it('accepts a valid HS256 token and refuses forged, expired and unsigned ones', async () => {
    const now = Math.floor(Date.now() / 1000);
    const claims = { sub: USERS.owner.id, role: 'authenticated', exp: now + 60 };
    assert.deepEqual(await verifyHs256(signJwt(claims, 's3cret'), 's3cret'), claims);
    assert.equal(await verifyHs256(signJwt(claims, 'other'), 's3cret'), null);
    assert.equal(await verifyHs256(signJwt({ ...claims, exp: now - 1 }, 's3cret'), 's3cret'), null);
    const [, payload] = signJwt(claims, 's3cret').split('.');
    assert.equal(await verifyHs256(`${Buffer.from('{"alg":"none"}').toString('base64url')}.${payload}.`, 's3cret'), null);
    assert.equal(await verifyHs256('garbage', 's3cret'), null);
  });
});
