// A backend stand-in on a free port for one test file, and confirmed accounts in it.
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { after, before } from 'node:test';
import { createBackend } from '../backend/app.js';

export const KEY = 'devstack-anon-key';

/** Starts a backend for the file's tests; `stand.base` is its address once they run. */
export function backendForTests() {
  const stand = { base: '' };
  let server;
  before(async () => {
    server = await createBackend();
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    stand.base = `http://127.0.0.1:${server.address().port}`;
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

/** A new confirmed account: its address, id and access token. */
export async function confirmedAccount(base, name) {
  const email = `${name}-${randomUUID().slice(0, 8)}@example.test`;
  await post(base, '/auth/v1/signup', { email, password: 'secret1' });
  const codes = await (await fetch(`${base}/devstack/v1/codes?email=${encodeURIComponent(email)}`)).json();
  const session = await (await post(base, '/auth/v1/verify', { email, token: codes.codes[0].code, type: 'email' })).json();
  return { email, id: session.user.id, token: session.access_token };
}
