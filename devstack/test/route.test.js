// The backend's route function has its tests beside it; the stand-ins' test run takes
// them in, and checks that the stand-in serves the function to a signed-in caller.
import '../../backend/functions/route/route.test.mjs';
import assert from 'node:assert/strict';
import { it } from 'node:test';
import { backendForTests, confirmedAccount, post } from './support.js';

const stand = backendForTests();

it('the stand-in serves the route function to signed-in callers only', async () => {
  const who = await confirmedAccount(stand.base, 'route');
  const res = await post(stand.base, '/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' }, who.token);
  assert.equal(res.status, 200);
  assert.equal((await res.json()).delivery.label, 'Tulsa, OK, USA');
  const missing = await post(stand.base, '/functions/v1/route', { pickup: 'Atlantis, GA', delivery: 'Tulsa, OK' }, who.token);
  assert.equal(missing.status, 404);
  assert.equal((await post(stand.base, '/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' })).status, 401);
});
