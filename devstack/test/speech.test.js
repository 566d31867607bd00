import assert from 'node:assert/strict';
import { once } from 'node:events';
import { after, afterEach, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { SCRIPT_PATH, SESSIONS_PATH, acceptedScheme, authorizationScheme, createSpeechServer, redactQuery } from '../speech/app.js';
import { DEMO_CALL, DEMO_TRANSCRIPT } from '../speech/demoCall.js';
import { scaled } from './time.js';

const SAMPLE_RATE = 16000;
// The frames the native client writes, to the character.
const KEEP_ALIVE = '{"type": "KeepAlive"}';
const CLOSE_STREAM = '{"type": "CloseStream"}';

async function listen(server) {
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return `127.0.0.1:${server.address().port}`;
}

/** A sine tone as 16 kHz mono s16le. */
function tone(hz, seconds, amplitude = 12000) {
  const count = Math.round(SAMPLE_RATE * seconds);
  const bytes = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i += 1) bytes.writeInt16LE(Math.round(amplitude * Math.sin((2 * Math.PI * hz * i) / SAMPLE_RATE)), i * 2);
  return bytes;
}

/** Sends bytes in chunks of `size`, as a capture source would. */
function sendInChunks(ws, bytes, size) {
  for (let offset = 0; offset < bytes.length; offset += size) ws.send(bytes.subarray(offset, offset + size));
}

/** Opens a listen session and collects what the service sends. */
async function openListen(address, { authorization = 'Bearer test-token', query = 'encoding=linear16&sample_rate=16000' } = {}) {
  const headers = authorization === null ? {} : { Authorization: authorization };
  const ws = new WebSocket(`ws://${address}/v1/listen?${query}`, { headers });
  const messages = [];
  ws.on('message', (data) => messages.push(JSON.parse(data.toString())));
  const closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
  await once(ws, 'open');
  return { ws, messages, closed };
}

async function waitFor(check, what, timeoutMs = scaled(3000)) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const SECRET = 'speech-test-secret';
// The hooks need the run's secret; every hook call of these tests carries it.
const hookFetch = (url, init = {}) => fetch(url, { ...init, headers: { ...init.headers, 'x-devstack-secret': SECRET } });

describe('speech stand-in', () => {
  let server;
  let address;
  let base;
  before(async () => {
    server = createSpeechServer({ hookSecret: SECRET });
    address = await listen(server);
    base = `http://${address}`;
  });
  after(() => server.close());
  afterEach(async () => {
    await hookFetch(`${base}${SCRIPT_PATH}`, { method: 'DELETE' });
    await hookFetch(`${base}${SESSIONS_PATH}`, { method: 'DELETE' });
  });

  const sessions = async () => (await hookFetch(`${base}${SESSIONS_PATH}`)).json();
  const lastSession = async () => (await sessions()).at(-1);
  const postScript = (body) =>
    hookFetch(`${base}${SCRIPT_PATH}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

  it('answers /health', async () => {
    assert.deepEqual(await (await fetch(`${base}/health`)).json(), { ok: true });
  });

  it('refuses a handshake without usable credentials with 401, as the service does', async () => {
    for (const authorization of [null, '', 'Bearer', 'Bearer   ', 'Basic dXNlcjpwYXNz', 'test-token']) {
      const ws = new WebSocket(`ws://${address}/v1/listen`, { headers: authorization === null ? {} : { Authorization: authorization } });
      // Ending a refused socket reports an error of its own; it says nothing here.
      ws.on('error', () => {});
      const [, res] = await once(ws, 'unexpected-response');
      assert.equal(res.statusCode, 401, `authorization ${JSON.stringify(authorization)}`);
      let body = '';
      for await (const chunk of res) body += chunk;
      assert.equal(JSON.parse(body).err_code, 'INVALID_AUTH');
      ws.terminate();
    }
    assert.deepEqual(await sessions(), []);
  });

  it('refuses WebSockets on other paths', async () => {
    const ws = new WebSocket(`ws://${address}/v2/listen`, { headers: { Authorization: 'Token x' } });
    const [err] = await once(ws, 'error');
    assert.match(err.message, /404/);
  });

  it('keeps the credential out of the log and the session records', async () => {
    const secret = 'sekrit-0f9e8d';
    const lines = [];
    const original = console.log;
    console.log = (...args) => lines.push(args.join(' '));
    try {
      for (const authorization of [`Token ${secret}`, `bearer ${secret}`]) {
        const { ws, closed } = await openListen(address, { authorization, query: `token=${secret}&keyterm=dry+van&tag=cap-1` });
        ws.send(CLOSE_STREAM);
        await closed;
      }
      await waitFor(async () => (await sessions()).every((session) => !session.open), 'the sessions to close');
    } finally {
      console.log = original;
    }
    const records = await sessions();
    assert.deepEqual(records.map((session) => session.authorization), ['Token', 'bearer']);
    assert.deepEqual(records[0].query, { token: '***', keyterm: 'dry van', tag: 'cap-1' });
    assert.ok(lines.some((line) => line.includes('keyterm=dry+van')), 'the query is logged');
    assert.ok(!lines.join('\n').includes(secret), 'the credential is never logged');
    assert.ok(!JSON.stringify(records).includes(secret), 'the credential is never recorded');
  });

  it('measures the audio it receives: a 440 Hz tone split across odd frames', async () => {
    const { ws, messages, closed } = await openListen(address);
    const audio = tone(440, 2.5);
    sendInChunks(ws, audio, 641);
    await waitFor(async () => (await lastSession()).bytes === audio.length, 'all audio');
    const session = await lastSession();
    assert.equal(session.frames, Math.ceil(audio.length / 641));
    assert.equal(session.samples, SAMPLE_RATE * 2.5);
    assert.equal(session.seconds, 2.5);
    assert.ok(Math.abs(session.dominant_hz - 440) <= 5, `dominant ${session.dominant_hz} Hz`);
    assert.ok(Math.abs(session.rms - 12000 / 32768 / Math.SQRT2) < 0.001, `rms ${session.rms}`);
    assert.equal(session.windows.length, 2);
    assert.ok(session.windows.every((window) => Math.abs(window.dominant_hz - 440) <= 5));
    assert.ok(session.first_byte_at <= session.last_byte_at && session.first_byte_at >= session.opened_at);
    ws.send(CLOSE_STREAM);
    assert.deepEqual(await closed, { code: 1000, reason: '' });
    assert.deepEqual(messages.map((message) => message.type), ['Metadata']);
  });

  it('names both tones of a mix, and only the one of a single tone', async () => {
    const { ws, closed } = await openListen(address);
    const a = tone(1000, 2, 8000);
    const b = tone(440, 2, 6000);
    const mix = Buffer.alloc(a.length);
    for (let i = 0; i < a.length; i += 2) mix.writeInt16LE(a.readInt16LE(i) + b.readInt16LE(i), i);
    sendInChunks(ws, mix, 3200);
    await waitFor(async () => (await lastSession()).bytes === mix.length, 'the mix');
    const peaks = (await lastSession()).peaks.map((peak) => peak.hz);
    assert.equal(peaks.length, 2, JSON.stringify(peaks));
    assert.ok(Math.abs(peaks[0] - 1000) <= 5 && Math.abs(peaks[1] - 440) <= 5, JSON.stringify(peaks));
    ws.send(CLOSE_STREAM);
    await closed;

    const single = await openListen(address);
    sendInChunks(single.ws, tone(440, 2), 3200);
    await waitFor(async () => (await lastSession()).bytes === SAMPLE_RATE * 4, 'the tone');
    assert.deepEqual((await lastSession()).peaks.map((peak) => Math.round(peak.hz / 10)), [44]);
    single.ws.send(CLOSE_STREAM);
    await single.closed;
  });

  it('reports silence and a short tone sensibly', async () => {
    const { ws, closed } = await openListen(address);
    ws.send(Buffer.alloc(SAMPLE_RATE)); // half a second of silence
    await waitFor(async () => (await lastSession()).bytes === SAMPLE_RATE, 'the silence');
    let session = await lastSession();
    assert.equal(session.rms, 0);
    assert.equal(session.rms_dbfs, null);
    assert.equal(session.dominant_hz, null);
    ws.send(tone(1000, 0.5));
    await waitFor(async () => (await lastSession()).bytes === SAMPLE_RATE * 2, 'the tone');
    session = await lastSession();
    assert.ok(Math.abs(session.dominant_hz - 1000) <= 5, `dominant ${session.dominant_hz} Hz`);
    ws.close();
    await closed;
  });

  it('records keep-alives and CloseStream, then closes normally', async () => {
    const { ws, closed } = await openListen(address);
    ws.send(KEEP_ALIVE);
    await new Promise((resolve) => setTimeout(resolve, 30));
    ws.send('KeepAlive');
    ws.send('not json');
    ws.send(JSON.stringify({ type: 'Finalize' }));
    ws.send(CLOSE_STREAM);
    assert.deepEqual(await closed, { code: 1000, reason: '' });
    const session = await waitFor(async () => {
      const last = await lastSession();
      return !last.open && last;
    }, 'the close');
    assert.equal(session.keep_alive_at.length, 2);
    assert.ok(session.keep_alive_at[1] - session.keep_alive_at[0] >= 25, 'the arrival times are kept');
    assert.equal(session.close_stream, true);
    assert.equal(session.close_code, 1000);
    assert.equal(session.closed_by, 'server');
    assert.deepEqual(session.ignored, ['text that is not JSON (8 characters)', 'message of type "Finalize"']);
  });

  it('plays a script: results when due, then the remaining finals on CloseStream', async () => {
    const posted = await postScript({
      results: [
        { after_bytes: 3200, text: 'Hello', is_final: false, confidence: 0.5 },
        { after_bytes: 6400, text: 'Hello world.', is_final: true, confidence: 0.91 },
        { after_ms: 60_000, text: 'never heard', is_final: false },
        { after_ms: 60_000, text: 'Goodbye.', is_final: true },
      ],
    });
    assert.equal(posted.status, 201);
    const { ws, messages, closed } = await openListen(address, { authorization: 'Token key' });
    ws.send(Buffer.alloc(3200));
    await waitFor(() => messages.length === 1, 'the interim');
    ws.send(Buffer.alloc(3200));
    await waitFor(() => messages.length === 2, 'the final');
    ws.send(CLOSE_STREAM);
    assert.deepEqual(await closed, { code: 1000, reason: '' });

    assert.deepEqual(
      messages.map((message) => [message.type, message.channel?.alternatives[0].transcript, message.is_final]),
      [
        ['Results', 'Hello', false],
        ['Results', 'Hello world.', true],
        ['Results', 'Goodbye.', true],
        ['Metadata', undefined, undefined],
      ],
    );
    const [interim, final] = messages;
    assert.equal(interim.channel.alternatives[0].confidence, 0.5);
    assert.equal(final.channel.alternatives[0].confidence, 0.91);
    assert.equal(final.start, 0);
    assert.equal(final.duration, 0.2);
    assert.deepEqual(final.channel.alternatives[0].words.map((word) => word.punctuated_word), ['Hello', 'world.']);
    assert.equal((await lastSession()).scripted, true);
  });

  it('closes with the scripted code and reason', async () => {
    await postScript({ results: [{ text: 'first words', is_final: true }], close: { code: 1011, reason: '  timeout  ', after_ms: 50 } });
    const { messages, closed } = await openListen(address);
    assert.deepEqual(await closed, { code: 1011, reason: '  timeout  ' });
    assert.equal(messages[0].channel.alternatives[0].transcript, 'first words');
    const session = await waitFor(async () => {
      const last = await lastSession();
      return !last.open && last;
    }, 'the close');
    assert.equal(session.close_code, 1011);
    assert.equal(session.close_reason, '  timeout  ');
    assert.equal(session.closed_by, 'server');
    assert.equal(session.close_stream, false);
  });

  it('gives a script to as many connections as it asks for, then nothing', async () => {
    await postScript({ results: [{ text: 'scripted' }], connections: 2 });
    assert.equal((await (await hookFetch(`${base}${SCRIPT_PATH}`)).json())[0].remaining, 2);
    const heard = [];
    for (let i = 0; i < 3; i += 1) {
      const { ws, messages, closed } = await openListen(address);
      ws.send(CLOSE_STREAM);
      await closed;
      heard.push(messages.filter((message) => message.type === 'Results').map((message) => message.channel.alternatives[0].transcript));
    }
    assert.deepEqual(heard, [['scripted'], ['scripted'], []]);
  });

  it('sends a result of several megabytes that a script carries', async () => {
    const word = 'x'.repeat(5 * 1024 * 1024);
    assert.equal((await postScript({ results: [{ text: word, is_final: true }] })).status, 201);
    const { ws, messages, closed } = await openListen(address);
    await waitFor(() => messages.some((m) => m.type === 'Results'), 'the long result');
    ws.send(CLOSE_STREAM);
    await closed;
    assert.equal(messages.find((m) => m.type === 'Results').channel.alternatives[0].transcript.length, word.length);
  });

  it('refuses a malformed script with a sentence', async () => {
    for (const [body, message] of [
      ['not json', /not valid JSON/],
      [[], /JSON object/],
      [{ results: {} }, /"results" must be a list/],
      [{ results: [{}] }, /results\[0\]\.text must be text/],
      [{ results: [{ text: 'a', after_ms: 5, after_bytes: 5 }] }, /give one of them/],
      [{ results: [{ text: 'a', after_ms: -1 }] }, /after_ms must be a number of 0 or more/],
      [{ results: [{ text: 'a', confidence: 2 }] }, /confidence must be a number from 0 to 1/],
      [{ results: [{ text: 'a', is_final: 'yes' }] }, /is_final must be true or false/],
      [{ results: [], close: { code: 1006 } }, /close\.code must be/],
      [{ results: [], close: { code: 1000, reason: 'x'.repeat(124) } }, /at most 123 bytes/],
      [{ results: [], connections: 0 }, /"connections" must be/],
    ]) {
      const res = await hookFetch(`${base}${SCRIPT_PATH}`, {
        method: 'POST',
        body: typeof body === 'string' ? body : JSON.stringify(body),
      });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.match((await res.json()).message, message);
    }
    assert.deepEqual(await (await hookFetch(`${base}${SCRIPT_PATH}`)).json(), []);
  });

  it('opens its hooks only with the run\'s secret and never to another origin', async () => {
    for (const headers of [{}, { 'x-devstack-secret': 'wrong' }, { 'x-devstack-secret': `${SECRET}x` }]) {
      const res = await fetch(`${base}${SESSIONS_PATH}`, { headers: { origin: 'https://example.com', ...headers } });
      assert.equal(res.status, 401);
      assert.equal(res.headers.get('access-control-allow-origin'), null);
    }
    const refused = await fetch(`${base}${SCRIPT_PATH}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"results":[]}' });
    assert.equal(refused.status, 401);
    assert.deepEqual(await (await hookFetch(`${base}${SCRIPT_PATH}`)).json(), []);
    const allowed = await hookFetch(`${base}${SESSIONS_PATH}`, { headers: { origin: 'https://example.com' } });
    assert.equal(allowed.status, 200);
    assert.equal(allowed.headers.get('access-control-allow-origin'), null);
    const preflight = await fetch(`${base}${SESSIONS_PATH}`, { method: 'OPTIONS', headers: { origin: 'https://example.com' } });
    assert.equal(preflight.headers.get('access-control-allow-origin'), null);
  });

  it('answers unknown sessions and paths with 404', async () => {
    const res = await hookFetch(`${base}${SESSIONS_PATH}/999`);
    assert.equal(res.status, 404);
    assert.match((await res.json()).message, /no session 999/);
    assert.equal((await hookFetch(`${base}/devstack/v1/speech/nothing`)).status, 404);
  });

  it('keeps credentials out of the logged query and names only the scheme', () => {
    assert.equal(
      redactQuery(new URLSearchParams('model=general&token=abc&api_key=x&keyterm=reefer')),
      '?model=general&token=***&api_key=***&keyterm=reefer',
    );
    assert.equal(redactQuery(new URLSearchParams('')), '(none)');
    assert.equal(authorizationScheme('Token abc.def'), 'Token');
    assert.equal(authorizationScheme(undefined), 'none');
    assert.equal(acceptedScheme('Bearer\tabc'), 'Bearer');
    assert.equal(acceptedScheme('Bearer '), null);
  });
});

describe('speech stand-in in demo mode', () => {
  let server;
  let address;
  before(async () => {
    server = createSpeechServer({ demo: true });
    address = await listen(server);
  });
  after(() => server.close());

  it('plays the broker call as audio flows and finishes it on CloseStream', async () => {
    const { ws, messages, closed } = await openListen(address);
    // 1.5 s of audio: the first utterance's interim and final.
    sendInChunks(ws, Buffer.alloc(SAMPLE_RATE * 2 * 1.5), 640);
    await waitFor(() => messages.length === 2, 'the first utterance');
    assert.deepEqual(
      messages.map((message) => message.is_final),
      [false, true],
    );
    assert.ok(DEMO_CALL[0].startsWith(messages[0].channel.alternatives[0].transcript));
    assert.equal(messages[1].channel.alternatives[0].transcript, DEMO_CALL[0]);
    ws.send(CLOSE_STREAM);
    assert.equal((await closed).code, 1000);
    const finals = messages.filter((message) => message.is_final).map((message) => message.channel.alternatives[0].transcript);
    assert.equal(finals.join(' '), DEMO_TRANSCRIPT);
  });
});
