// A backend stand-in on a free port for one test file, and confirmed accounts in it.
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { after, before } from 'node:test';
import { createBackend } from '../backend/app.js';

export const KEY = 'devstack-anon-key';

/** Starts a backend for the file's tests; `stand.base` is its address once they run. */
export function backendForTests() {
  const stand = { base: '', secret: '' };
  let server;
  before(async () => {
    server = await createBackend();
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    stand.base = `http://127.0.0.1:${server.address().port}`;
    stand.secret = server.context.config.hookSecret;
  });
  after(() => server.close());
  return stand;
}

export function post(base, path, body, token = KEY) {
  return fetch(`${base}${path}`, {
    method: 'POST',
    headers: { apikey: KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

/** A request to one of the stand-in's test hooks, with the run's secret unless told otherwise. */
export function hook(stand, path, body, secret = stand.secret) {
  return fetch(`${stand.base}${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Devstack-Secret': secret, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

/** A new confirmed account: its address, id and access token. */
export async function confirmedAccount(stand, name) {
  const { base } = stand;
  const email = `${name}-${randomUUID().slice(0, 8)}@example.test`;
  await post(base, '/auth/v1/signup', { email, password: 'secret1' });
  const codes = await (await hook(stand, `/devstack/v1/codes?email=${encodeURIComponent(email)}`)).json();
  const session = await (await post(base, '/auth/v1/verify', { email, token: codes.codes[0].code, type: 'email' })).json();
  return { email, id: session.user.id, token: session.access_token };
}
