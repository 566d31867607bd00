import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import { createBackend } from '../backend/app.js';
import { createModelServer } from '../model/app.js';
import { createTileServer } from '../tiles/app.js';
import { EXTRACT_SCRIPTS } from '../backend/functions/extractScripts.js';
import { scaled } from './time.js';

async function listen(server) {
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return `127.0.0.1:${server.address().port}`;
}

// fetch() resolves dot segments before sending; this sends the path as written.
async function rawGet(base, path) {
  const { hostname, port } = new URL(base);
  const req = http.get({ hostname, port, path });
  const [res] = await once(req, 'response');
  let text = '';
  for await (const chunk of res) text += chunk;
  return { status: res.statusCode, body: JSON.parse(text) };
}

describe('backend stand-in', () => {
  let server;
  let base;
  before(async () => {
    server = await createBackend();
    base = `http://${await listen(server)}`;
  });
  after(() => server.close());

  it('answers CORS to the pages\' origin only, never to any other page', async () => {
    const from = async (origin, path = '/health', method = 'GET') =>
      (await fetch(`${base}${path}`, { method, headers: { Origin: origin, 'Access-Control-Request-Method': 'GET' } })).headers;
    assert.equal((await from('rozeviz://app')).get('access-control-allow-origin'), 'rozeviz://app');
    for (const [origin, path, method] of [
      ['https://evil.example', '/health', 'GET'],
      ['https://evil.example', '/auth/v1/user', 'OPTIONS'],
      ['null', '/rest/v1/loads', 'OPTIONS'],
      // The test hooks answer no page at all, the app's own included.
      ['rozeviz://app', '/devstack/v1/codes?email=a@b.c', 'GET'],
      ['rozeviz://app', '/devstack/v1/codes', 'OPTIONS'],
    ]) {
      const headers = await from(origin, path, method);
      assert.equal(headers.get('access-control-allow-origin'), null, `${method} ${path} from ${origin}`);
    }
  });

  it('opens the test hooks only with this run\'s secret', async () => {
    const secret = server.context.config.hookSecret;
    assert.ok(secret.length >= 24);
    const hook = (headers) => fetch(`${base}/devstack/v1/codes?email=a@example.test`, { headers });
    assert.equal((await hook({})).status, 401);
    assert.equal((await hook({ 'X-Devstack-Secret': `${secret}x` })).status, 401);
    assert.equal((await hook({ 'X-Devstack-Secret': secret.slice(1) })).status, 401);
    assert.equal((await hook({ 'X-Devstack-Secret': secret })).status, 200);
    for (const path of ['/devstack/v1/loads?email=a@example.test', '/devstack/v1/functions']) {
      assert.equal((await fetch(`${base}${path}`)).status, 401, path);
    }
    const post = await fetch(`${base}/devstack/v1/session-status`, { method: 'POST', body: '{"email":"a@example.test","status":"ended"}' });
    assert.equal(post.status, 401);
    // Another server has another secret.
    const other = await createBackend({ db: server.context.db });
    assert.notEqual(other.context.config.hookSecret, secret);
  });

  it('refuses a deeply nested or oversized select list with 400, and stays responsive', async () => {
    const headers = { apikey: 'devstack-anon-key' };
    const deep = `${'a('.repeat(5000)}id${')'.repeat(5000)}`;
    const started = Date.now();
    const answers = await Promise.all(
      Array.from({ length: 4 }, () => fetch(`${base}/rest/v1/organization_members?select=${deep}`, { headers })),
    );
    for (const res of answers) {
      assert.equal(res.status, 400);
      assert.equal((await res.json()).code, 'PGRST100');
    }
    assert.equal((await fetch(`${base}/health`)).status, 200);
    const wide = Array.from({ length: 2000 }, () => 'id').join(',');
    assert.equal((await fetch(`${base}/rest/v1/organization_members?select=${wide}`, { headers })).status, 400);
    for (const select of ['id)', 'organizations(id', 'organizations(id)x', '(id)', 'a b']) {
      const res = await fetch(`${base}/rest/v1/organization_members?select=${encodeURIComponent(select)}`, { headers });
      assert.equal(res.status, 400, select);
    }
    assert.ok(Date.now() - started < scaled(30_000));
  });

  it('answers filters with names of object properties as unknown (400), not 500', async () => {
    const headers = { apikey: 'devstack-anon-key' };
    for (const filter of ['is.constructor', 'is.__proto__', 'is.toString', 'constructor.x', '__proto__.x', 'hasOwnProperty.1', 'not.constructor.x']) {
      const res = await fetch(`${base}/rest/v1/organization_members?select=id&status=${filter}`, { headers });
      assert.equal(res.status, 400, filter);
      assert.equal((await res.json()).code, 'PGRST100', filter);
    }
    for (const order of ['status.constructor', 'status.__proto__']) {
      assert.equal((await fetch(`${base}/rest/v1/organization_members?select=id&order=${order}`, { headers })).status, 400, order);
    }
  });

  it('answers a body over the limit with 413, which a client that sends all before reading receives', async () => {
    // Like many HTTP clients, this one writes the whole request before it reads: a server
    // that answers early and drops the connection makes it see a reset, not the 413.
    const { hostname, port } = new URL(base);
    const body = Buffer.alloc(24 * 1024 * 1024, 'x');
    const socket = net.connect(Number(port), hostname);
    await once(socket, 'connect');
    const received = [];
    socket.on('data', (chunk) => received.push(chunk));
    const closed = once(socket, 'close');
    const head =
      `POST /auth/v1/signup HTTP/1.1\r\nHost: ${hostname}\r\napikey: devstack-anon-key\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n`;
    const written = await new Promise((resolve) => {
      socket.on('error', (err) => resolve(err.code));
      socket.write(head);
      socket.write(body, () => resolve('ok'));
    });
    assert.equal(written, 'ok');
    await closed;
    const answer = Buffer.concat(received).toString();
    assert.match(answer, /^HTTP\/1\.1 413 /);
    assert.match(answer, /larger than/);
    assert.equal((await fetch(`${base}/health`)).status, 200);
  });

  it('answers a preflight on any path with the client headers allowed', async () => {
    const res = await fetch(`${base}/rest/v1/loads?select=*`, {
      method: 'OPTIONS',
      headers: { Origin: 'rozeviz://app', 'Access-Control-Request-Method': 'PATCH' },
    });
    assert.equal(res.status, 204);
    const allowed = res.headers.get('access-control-allow-headers').split(/,\s*/);
    for (const header of ['apikey', 'authorization', 'content-type', 'x-client-info', 'prefer']) {
      assert.ok(allowed.includes(header), `${header} is allowed`);
    }
    assert.match(res.headers.get('access-control-allow-methods'), /PATCH/);
  });

  it('serves the public legal texts as plain text', async () => {
    for (const name of ['terms-of-service', 'privacy-policy']) {
      const res = await fetch(`${base}/storage/v1/object/public/legal/${name}.txt`);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
      assert.match(await res.text(), /RozevIZ/);
    }
  });

  for (const [path, status, message] of [
    ['/nothing/here', 404, 'Not found'],
    // The token endpoint takes POST only.
    ['/auth/v1/token', 404, 'Not found'],
    ['/storage/v1/object/public/legal/missing.txt', 404, 'Object not found'],
    ['/storage/v1/object/public/legal', 404, 'Object not found'],
    ['/storage/v1/object/public/legal/%2e%2e/%2e%2e/package.json', 400, 'Invalid object path'],
    ['/storage/v1/object/public/legal/../../package.json', 400, 'Invalid object path'],
    ['/storage/v1/object/public/%2Fetc%2Fpasswd', 400, 'Invalid object path'],
  ]) {
    it(`answers ${path} with ${status} JSON`, async () => {
      const res = await rawGet(base, path);
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { message });
    });
  }
});

describe('model stand-in', () => {
  let server;
  let base;
  before(async () => {
    server = createModelServer();
    base = `http://${await listen(server)}`;
  });
  after(() => server.close());

  it('answers /health and generates a fenced load from the transcript after the prompt', async () => {
    assert.deepEqual(await (await fetch(`${base}/health`)).json(), { ok: true });
    const prompt = 'You are a logistics data extraction assistant.\nTranscript:\n' + EXTRACT_SCRIPTS[0].transcript;
    const res = await fetch(`${base}/api/generate`, {
      method: 'POST',
      body: JSON.stringify({ stream: false, model: 'gemma4:31b-cloud', prompt }),
    });
    assert.equal(res.status, 200);
    const answer = await res.json();
    assert.equal(answer.model, 'gemma4:31b-cloud');
    assert.match(answer.response, /^```json\n[\s\S]*\n```$/);
    const load = JSON.parse(answer.response.slice(8, -4));
    assert.equal(load.data.pickup_location, EXTRACT_SCRIPTS[0].data.pickup_location);
    assert.equal(load.confidence.pickup_location, 0.9);
    const bad = await fetch(`${base}/api/generate`, { method: 'POST', body: '{"model":"x"}' });
    assert.equal(bad.status, 400);
    assert.match((await bad.json()).error, /prompt/);
  });
});

describe('tile stand-in', () => {
  let server;
  let base;
  before(async () => {
    server = createTileServer({ key: 'abcdefghij0123456789' });
    base = `http://${await listen(server)}`;
  });
  after(() => server.close());

  it('serves plain PNG tiles under the tile path to the right key only', async () => {
    const ok = await fetch(`${base}/maps/streets-v2/256/4/3/6.png?key=abcdefghij0123456789`);
    assert.equal(ok.status, 200);
    assert.equal(ok.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await ok.arrayBuffer());
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);
    assert.equal(png.readUInt32BE(16), 256);
    assert.equal((await fetch(`${base}/maps/streets-v2/256/4/3/6.png?key=wrong`)).status, 403);
    assert.equal((await fetch(`${base}/maps/streets-v2/256/2/9/0.png?key=abcdefghij0123456789`)).status, 404);
    assert.equal((await fetch(`${base}/maps/streets-v2/512/4/3/6.png?key=abcdefghij0123456789`)).status, 404);
  });
});

describe('the query readers on arbitrary text', () => {
  it('answer a tree or a QueryError for any select list, filter or order, never another error', async () => {
    const { QueryError, parseFilter, parseOrder, parseSelect } = await import('../backend/query.js');
    const alphabet = ['a', 'b_1', '(', ')', ',', '*', '!inner', '.', '"', '\\', 'eq', 'in', 'is', 'not', 'null', '__proto__', ' ', 'é'];
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    for (let i = 0; i < 5000; i += 1) {
      const text = Array.from({ length: next() % 40 }, () => alphabet[next() % alphabet.length]).join('');
      for (const read of [parseSelect, (t) => parseFilter('c', t), parseOrder]) {
        try {
          read(text);
        } catch (err) {
          assert.ok(err instanceof QueryError, `${JSON.stringify(text)}: ${err.stack}`);
        }
      }
    }
  });
});
