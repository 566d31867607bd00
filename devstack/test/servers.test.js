import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import { createBackend } from '../backend/app.js';
import { createModelServer } from '../model/app.js';
import { createTileServer } from '../tiles/app.js';
import { EXTRACT_SCRIPTS } from '../backend/functions/extractScripts.js';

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

  it('answers /health with CORS headers', async () => {
    const res = await fetch(`${base}/health`);
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { ok: true });
    assert.equal(res.headers.get('access-control-allow-origin'), '*');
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
