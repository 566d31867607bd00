import assert from 'node:assert/strict';
import { once } from 'node:events';
import { after, before, beforeEach, describe, it } from 'node:test';
import { WebSocket } from 'ws';
import { DEFAULT_CLIENT_ID, DEFAULT_CLIENT_SECRET, createTelephonyServer, makeJwt } from '../telephony/app.js';

const SECRET = 'telephony-test-secret';
const FILTER = '/restapi/v1.0/account/~/extension/~/telephony/sessions';

describe('telephony stand-in', () => {
  let server;
  let base;
  before(async () => {
    server = createTelephonyServer({ hookSecret: SECRET });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    base = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => server.close());

  const hook = (path, body = {}, secret = SECRET) =>
    fetch(`${base}/devstack/v1/telephony/${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Devstack-Secret': secret },
      body: JSON.stringify(body),
    });
  beforeEach(async () => {
    await hook('reset');
  });

  const grant = (jwt, id = DEFAULT_CLIENT_ID, secret = DEFAULT_CLIENT_SECRET) =>
    fetch(`${base}/restapi/oauth/token`, {
      method: 'POST',
      headers: { Authorization: `Basic ${Buffer.from(`${id}:${secret}`).toString('base64')}`, 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ grant_type: 'urn:ietf:params:oauth:grant-type:jwt-bearer', assertion: jwt }),
    });
  const authed = (path, token, method = 'GET') => fetch(`${base}${path}`, { method, headers: { Authorization: `Bearer ${token}` } });

  // Opens the notification socket and subscribes, as the vendor's subscriptions client does.
  async function subscribe(token) {
    const ws = await (await authed('/restapi/oauth/wstoken', token, 'POST')).json();
    const socket = new WebSocket(`${ws.uri}?access_token=${ws.ws_access_token}`);
    const frames = [];
    const waiters = [];
    socket.on('message', (data) => {
      frames.push(JSON.parse(String(data)));
      for (const w of waiters.splice(0)) w();
    });
    const next = async (type) => {
      for (;;) {
        const i = frames.findIndex(([meta]) => meta.type === type);
        if (i >= 0) return frames.splice(i, 1)[0];
        await new Promise((resolve) => waiters.push(resolve));
      }
    };
    const [details] = await next('ConnectionDetails');
    assert.ok(details.wsc.token);
    socket.send(JSON.stringify([{ type: 'ClientRequest', messageId: 'm1', method: 'POST', path: '/restapi/v1.0/subscription' }, { eventFilters: [FILTER], deliveryMode: { transportType: 'WebSocket' } }]));
    const [meta, sub] = await next('ClientRequest');
    assert.equal(meta.messageId, 'm1');
    assert.equal(meta.status, 200);
    return { socket, next, subscriptionId: sub.id };
  }

  it('grants a JWT sign-in to the right client only, and refuses revoked or expired JWTs', async () => {
    const jwt = makeJwt({ extensionId: '101' });
    const ok = await grant(jwt);
    assert.equal(ok.status, 200);
    assert.equal((await ok.json()).owner_id, '101');
    const badClient = await grant(jwt, 'nope');
    assert.equal(badClient.status, 401);
    assert.equal((await badClient.json()).error, 'invalid_client');
    assert.equal((await (await grant('not.a.jwt')).json()).error, 'invalid_grant');
    assert.match((await (await grant(makeJwt({ exp: 1 }))).json()).error_description, /expired/);
    await hook('revoke', { jwt });
    assert.match((await (await grant(jwt)).json()).error_description, /revoked/);
  });

  it('answers the probe with 404, or with the error a test asks for', async () => {
    const { access_token: token } = await (await grant(makeJwt())).json();
    const probe = '/restapi/v1.0/account/~/telephony/sessions/s-0000000000000';
    assert.equal((await authed(probe, token)).status, 404);
    await hook('fail', { phase: 'probe', status: 403, times: 1 });
    const refused = await authed(probe, token);
    assert.equal(refused.status, 403);
    assert.equal((await refused.json()).errors[0].permissionName, 'CallControl');
    assert.equal((await authed(probe, token)).status, 404);
    await hook('fail', { phase: 'wstoken', status: 503 });
    assert.equal((await authed('/restapi/oauth/wstoken', token, 'POST')).status, 503);
    assert.equal((await hook('fail', { phase: 'token', status: 500 })).status, 400);
  });

  it('plays a scripted call to the extension\'s subscription, with sequence numbers as scripted', async () => {
    const { access_token: token } = await (await grant(makeJwt({ extensionId: '101' }))).json();
    const { socket, next, subscriptionId } = await subscribe(token);
    const played = await (await hook('call', { sessionId: 's1', steps: ['Setup', 'Answered', { code: 'Answered', sequence: 1 }, 'Disconnected'] })).json();
    assert.equal(played.delivered, 1);
    const codes = [];
    for (let i = 0; i < 4; i += 1) {
      const [meta, body] = await next('ServerNotification');
      assert.equal(body.subscriptionId, subscriptionId);
      assert.ok(meta.wsc.sequence > 0);
      codes.push([body.body.parties.at(-1).status.code, body.body.sequence]);
    }
    assert.deepEqual(codes, [['Setup', 1], ['Answered', 2], ['Answered', 1], ['Disconnected', 4]]);
    // Another extension's calls never reach this socket.
    assert.equal((await (await hook('call', { extensionId: '202' })).json()).delivered, 0);
    socket.send(JSON.stringify([{ type: 'Heartbeat', messageId: 'h1' }]));
    assert.equal((await next('Heartbeat'))[0].messageId, 'h1');
    socket.close();
  });

  it('drops sockets on request and keeps its hooks behind the run\'s secret', async () => {
    const { access_token: token } = await (await grant(makeJwt())).json();
    const { socket } = await subscribe(token);
    const closed = once(socket, 'close');
    assert.equal((await (await hook('drop')).json()).dropped, 1);
    await closed;
    assert.equal((await hook('drop', {}, 'wrong')).status, 401);
  });

  it('answers CORS to the pages\' origin only', async () => {
    const preflight = (origin) =>
      fetch(`${base}/restapi/oauth/token`, { method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Headers': 'authorization' } });
    assert.equal((await preflight('rozeviz://app')).headers.get('access-control-allow-origin'), 'rozeviz://app');
    assert.equal((await preflight('https://evil.example.com')).headers.get('access-control-allow-origin'), null);
  });
});
