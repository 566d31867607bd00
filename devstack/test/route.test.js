// The route function: deterministic answers from the table, the empty leg, each refusal
// with its status, the hourly cap; and the stand-in serving it to signed-in callers.
import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import route, { findPlace, resetRouteLimits } from '../../backend/functions/route/handler.js';
import { backendForTests, confirmedAccount, post as postTo } from './support.js';

const stand = backendForTests();

// The function's own token check answers with claims for any token here; the stand-in's
// real check is exercised through HTTP below.
const baseEnv = { verify: async (token) => ({ sub: token, role: 'authenticated' }) };

const post = (body, env = {}) =>
  route(
    new Request('http://localhost/functions/v1/route', {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${env.userId ?? 'u0'}` },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    }),
    { ...baseEnv, ...env },
  );

beforeEach(() => resetRouteLimits());

describe('route function', () => {
  it('answers the same route for the same places, with the empty leg from the driver', async () => {
    const res = await post({ pickup: 'Amarillo, TX', delivery: 'Tulsa, Oklahoma', origin: 'Joplin, MO' });
    assert.equal(res.status, 200);
    const answer = await res.json();
    assert.deepEqual(answer.pickup, { lat: 35.222, lon: -101.8313, label: 'Amarillo, TX, USA' });
    assert.equal(answer.delivery.label, 'Tulsa, OK, USA');
    assert.deepEqual(answer.path[0], [35.222, -101.8313]);
    assert.deepEqual(answer.path.at(-1), [36.154, -95.9928]);
    assert.ok(answer.miles > 330 && answer.miles < 420, `${answer.miles} miles`);
    assert.ok(answer.duration_seconds > 0);
    assert.equal(answer.deadhead.origin.label, 'Joplin, MO, USA');
    assert.deepEqual(answer.deadhead.path.at(-1), answer.path[0]);
    const again = await (await post({ pickup: 'Amarillo, TX', delivery: 'Tulsa, Oklahoma', origin: 'Joplin, MO' })).json();
    assert.deepEqual(again, answer);
  });

  it('reads places as dispatchers say them', () => {
    for (const [said, expected] of [
      ['Dallas, TX 75201, USA', 'Dallas TX'],
      ['kansas city missouri', 'Kansas City MO'],
      ['St. Louis, MO', 'St. Louis MO'],
      ['Springfield, IL', 'Springfield MO'], // only one Springfield is known
      ['Atlantis, GA', null],
    ]) {
      const place = findPlace(said);
      assert.equal(place ? `${place.city} ${place.state}` : null, expected, said);
    }
  });

  it('reports an origin it cannot place without failing the lookup', async () => {
    const answer = await (await post({ pickup: 'Dallas, TX', delivery: 'Memphis, TN', origin: 'Nowhere Flats, TX' })).json();
    assert.equal(answer.deadhead, undefined);
    assert.equal(answer.deadhead_error, 'Could not find Nowhere Flats, TX.');
  });

  it('refuses with the status that says why', async () => {
    const cases = [
      ['not json', 400, 'The request must be a JSON object.'],
      [[1, 2], 400, 'The request must be a JSON object.'],
      [{ pickup: 'Dallas, TX' }, 400, 'Give the pickup and the delivery.'],
      [{ pickup: 'Dallas, TX', delivery: 7 }, 400, 'Give the pickup and the delivery.'],
      [{ pickup: 'Dallas, TX', delivery: 'Memphis, TN', origin: 5 }, 400, 'The origin must be a text.'],
      [{ pickup: 'x'.repeat(201), delivery: 'Memphis, TN' }, 400, 'A place name is too long.'],
      [{ pickup: 'Atlantis, GA', delivery: 'Memphis, TN' }, 404, 'Could not find Atlantis, GA.'],
      [{ pickup: 'Dallas, TX', delivery: 'dallas texas' }, 422, 'The pickup and the delivery are the same place.'],
    ];
    for (const [body, status, error] of cases) {
      const res = await post(body);
      assert.equal(res.status, status, JSON.stringify(body));
      assert.deepEqual(await res.json(), { error });
    }
  });

  it('limits lookups per caller and hour', async () => {
    const hour = 3_600_000;
    let now = 5 * hour;
    const env = { userId: 'u1', routeLimitPerHour: 2, now: () => now };
    const ask = (e = env) => post({ pickup: 'Dallas, TX', delivery: 'Memphis, TN' }, e);
    assert.equal((await ask()).status, 200);
    assert.equal((await ask()).status, 200);
    const limited = await ask();
    assert.equal(limited.status, 429);
    assert.deepEqual(await limited.json(), { error: 'Route limit reached for this hour.' });
    assert.equal((await ask({ ...env, userId: 'u2' })).status, 200);
    now += hour;
    assert.equal((await ask()).status, 200);
  });
});

it('the stand-in serves the route function to signed-in callers only', async () => {
  const who = await confirmedAccount(stand, 'route');
  const res = await postTo(stand.base, '/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' }, who.token);
  assert.equal(res.status, 200);
  assert.equal((await res.json()).delivery.label, 'Tulsa, OK, USA');
  const missing = await postTo(stand.base, '/functions/v1/route', { pickup: 'Atlantis, GA', delivery: 'Tulsa, OK' }, who.token);
  assert.equal(missing.status, 404);
  assert.equal((await postTo(stand.base, '/functions/v1/route', { pickup: 'Amarillo, TX', delivery: 'Tulsa, OK' })).status, 401);
});
