// The `route` server function: a truck route between two places, with the empty leg from
// the driver's place to the pickup when an origin is given. This deployment answers from
// a fixed table of US places: the path is a gently bowed line between the two points,
// the miles are the great-circle distance times a road factor, the time is at a truck's
// average speed. The same places always give the same answer.
//
// Request: POST {pickup, delivery, origin?} (texts) from a signed-in caller. Answers:
//   200 {path, miles, duration_seconds, pickup, delivery, deadhead? | deadhead_error?}
//   400 the request is not a JSON object with the two places
//   401 no valid token
//   404 a place is not known
//   422 the pickup and the delivery are the same place
//   429 more lookups this hour than the caller may make
import { fail, serve } from '../_shared/http.js';
import { PLACES, STATE_NAMES } from './places.js';

const ROAD_FACTOR = 1.18;
const TRUCK_MPH = 52;
const PATH_POINTS = 24;
const MAX_TEXT = 200;
export const DEFAULT_LIMIT_PER_HOUR = 120;
const HOUR_MS = 3_600_000;

const normalise = (text) => text.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
const STATE_BY_WORD = new Map([
  ...Object.keys(STATE_NAMES).map((code) => [code.toLowerCase(), code]),
  ...Object.entries(STATE_NAMES).map(([code, name]) => [normalise(name), code]),
]);
const COUNTRY = /(?:^|,|\s)\s*(?:u\.s\.a\.?|usa|us|united states(?: of america)?)\s*$/i;

/** The table's entry for a place as said: the city with its state, else the only city of that name. */
export function findPlace(text) {
  const words = normalise(text.replace(COUNTRY, '')).split(' ').filter(Boolean);
  // A five-digit ZIP code after the state says nothing more here.
  if (words.length > 1 && /^\d{5}$/.test(words[words.length - 1])) words.pop();
  let state = null;
  for (const n of [2, 1]) {
    if (words.length > n && STATE_BY_WORD.has(words.slice(-n).join(' '))) {
      state = STATE_BY_WORD.get(words.slice(-n).join(' '));
      words.splice(-n);
      break;
    }
  }
  const city = words.join(' ');
  const named = PLACES.filter((p) => normalise(p.city) === city);
  return named.find((p) => p.state === state) ?? (named.length > 0 ? named[0] : null);
}

const label = (place) => `${place.city}, ${place.state}, USA`;
const point = (place) => ({ lat: place.lat, lon: place.lon, label: label(place) });

function greatCircleMiles(a, b) {
  const rad = Math.PI / 180;
  const h =
    Math.sin(((b.lat - a.lat) * rad) / 2) ** 2 +
    Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(((b.lon - a.lon) * rad) / 2) ** 2;
  return 3958.8 * 2 * Math.asin(Math.sqrt(h));
}

/** One leg: a slightly bowed line of points, its road miles and driving seconds. */
export function leg(from, to) {
  const path = [];
  const dLat = to.lat - from.lat;
  const dLon = to.lon - from.lon;
  for (let i = 0; i <= PATH_POINTS; i += 1) {
    const t = i / PATH_POINTS;
    const bow = Math.sin(Math.PI * t) * 0.06;
    path.push([
      Math.round((from.lat + dLat * t - dLon * bow) * 1e5) / 1e5,
      Math.round((from.lon + dLon * t + dLat * bow) * 1e5) / 1e5,
    ]);
  }
  const miles = Math.round(greatCircleMiles(from, to) * ROAD_FACTOR);
  return { path, miles, duration_seconds: Math.round((miles / TRUCK_MPH) * 3600) };
}

// Lookups per caller in the current hour, counted by this running instance of the function
// (a cap against runaway callers, not a quota to the lookup).
const lookups = new Map();

function overLimit(caller, now, limit) {
  const hour = Math.floor(now / HOUR_MS);
  const seen = lookups.get(caller);
  const count = seen && seen.hour === hour ? seen.count + 1 : 1;
  lookups.set(caller, { hour, count });
  return count > limit;
}

const placeText = (value) => (typeof value === 'string' ? value.trim() : null);

export default serve(async ({ env, userId, body }) => {
  const pickupText = placeText(body.pickup);
  const deliveryText = placeText(body.delivery);
  const originText = body.origin === undefined || body.origin === null ? '' : placeText(body.origin);
  if (!pickupText || !deliveryText) throw fail(400, 'Give the pickup and the delivery.');
  if (originText === null) throw fail(400, 'The origin must be a text.');
  if ([pickupText, deliveryText, originText].some((text) => text.length > MAX_TEXT)) throw fail(400, 'A place name is too long.');

  const now = typeof env.now === 'function' ? env.now() : Date.now();
  const limit = Number.isInteger(env.routeLimitPerHour) ? env.routeLimitPerHour : DEFAULT_LIMIT_PER_HOUR;
  if (overLimit(userId, now, limit)) throw fail(429, 'Route limit reached for this hour.');

  const pickup = findPlace(pickupText);
  if (!pickup) throw fail(404, `Could not find ${pickupText}.`);
  const delivery = findPlace(deliveryText);
  if (!delivery) throw fail(404, `Could not find ${deliveryText}.`);
  if (pickup === delivery) throw fail(422, 'The pickup and the delivery are the same place.');

  const answer = { ...leg(pickup, delivery), pickup: point(pickup), delivery: point(delivery) };
  if (originText) {
    const origin = findPlace(originText);
    if (!origin) answer.deadhead_error = `Could not find ${originText}.`;
    else if (origin === pickup) answer.deadhead = { path: [], miles: 0, duration_seconds: 0, origin: point(origin) };
    else answer.deadhead = { ...leg(origin, pickup), origin: point(origin) };
  }
  return answer;
});

/** Forgets the lookups counted so far (tests). */
export function resetRouteLimits() {
  lookups.clear();
}
