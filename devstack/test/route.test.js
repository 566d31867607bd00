// The backend's route function has its tests beside it; the stand-ins' test run takes
// them in, and checks that the stand-in serves the function to a signed-in caller.
import '../../backend/functions/route/route.test.mjs';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { after, before, it } from 'node:test';
import { createBackend } from '../backend/app.js';

const KEY = 'devstack-anon-key';
let server;
let base;
before(async () => {
  server = await createBackend();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

const post = (path, body, token = KEY) =>
  fetch(`${base}${path}`, {
    method: 'POST',
    headers: { apikey: KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });

it('the stand-in serves the route function to signed-in callers only', async () => {
  const email = `route-${randomUUID().slice(0, 8)}@example.test`;
  await post('/auth/v1/signup', { email, password: 'secret1' });
  const codes = await (await fetch(`${base}/devstack/v1/codes?email=${encodeURIComponent(email)}`)).json();
  const session = await (await post('/auth/v1/verify', { email, token: codes.codes[0].code, type: 'email' })).json();

  const res = await post('/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' }, session.access_token);
  assert.equal(res.status, 200);
  assert.equal((await res.json()).delivery.label, 'Tulsa, OK, USA');
  const missing = await post('/functions/v1/route', { pickup: 'Atlantis, GA', delivery: 'Tulsa, OK' }, session.access_token);
  assert.equal(missing.status, 404);
  assert.equal((await post('/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' })).status, 401);
});
