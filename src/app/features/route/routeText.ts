// What the route card says: the error texts, drive times, the figures and pay lines, the
// status line, and the note when the route service placed a town in another state than
// the one the dispatcher heard. Pure, so the card and its tests share one reading.
import { STATES_AND_PROVINCES, STATE_SPELLINGS } from '../../../core/fields/states';
import { perMileText, totalRateOf } from '../../../core/loads';
import { serverErrorText } from '../../backend/errors';
import type { Route } from '../../backend/routeTypes';

export const ROUTE_DEBOUNCE_MS = 1200;
/** South-west and north-east corners, [latitude, longitude]. */
export const CONTIGUOUS_US_BOUNDS: readonly [readonly [number, number], readonly [number, number]] = [
  [24.5, -125],
  [49.5, -66.5],
];
export const ROUTE_UNAVAILABLE_TEXT = 'Route unavailable right now';
export const ROUTE_LIMIT_TEXT = 'Route limit reached for this hour';

export type { Route, RouteDeadhead, RoutePlace } from '../../backend/routeTypes';

export type CardAnswer = { lane: string; route: Route; error?: undefined } | { lane: string; error: string; route?: undefined };

export function routeErrorText(error: unknown): string {
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 429) return ROUTE_LIMIT_TEXT;
  if (status === 400 || status === 404 || status === 422) return serverErrorText(error) ?? ROUTE_UNAVAILABLE_TEXT;
  return ROUTE_UNAVAILABLE_TEXT;
}

export function formatDriveTime(seconds: number): string {
  const m = Math.round(seconds / 60);
  const h = Math.floor(m / 60);
  return h >= 1 ? `${h} h ${m - 60 * h} min` : `${m} min`;
}

const formatMiles = (miles: number) => Math.round(miles).toLocaleString('en-US');

/** Miles and time of the route, with the miles the load states beside them. */
export function figuresLine(route: Route | null, quotedMiles: string): string {
  if (!route) return '— mi · — driving';
  const quoted = quotedMiles.trim() ? ` · load says ${quotedMiles.trim()}` : '';
  if (route.deadhead) {
    const total = route.deadhead.miles + route.miles;
    return `Deadhead ${formatMiles(route.deadhead.miles)} mi · Loaded ${formatMiles(route.miles)} mi · Total ${formatMiles(total)} mi${quoted}`;
  }
  return `${formatMiles(route.miles)} mi · ${formatDriveTime(route.duration_seconds)} driving${quoted}`;
}

/** What the load pays per mile on this route, loaded and in all; the empty text when nothing can be said. */
export function payLine(route: Route | null, rate: string): string {
  if (!route) return '';
  const total = totalRateOf(rate, route.miles);
  const both = route.deadhead ? formatDriveTime(route.duration_seconds + route.deadhead.duration_seconds) : '';
  if (total !== null && route.miles > 0) {
    const parts = [`${perMileText(total, route.miles)}/loaded mi`];
    if (route.deadhead) {
      parts.push(`${perMileText(total, route.miles + route.deadhead.miles)}/total mi`, `${both} driving`);
    }
    return parts.join(' · ');
  }
  return route.deadhead ? `${both} driving` : '';
}

// ---- place mismatch ----------------------------------------------------------------

// A whole word at the very end: "Columbus" keeps its "us".
const COUNTRY_TAIL = /(?:^|,|\s)\s*(?:u\.s\.a\.?|usa|us|united states of america|united states|america|canada)\s*$/i;
const normalise = (text: string) => text.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

const STATE_BY_WORDS = new Map<string, string>();
for (const row of STATES_AND_PROVINCES) {
  STATE_BY_WORDS.set(normalise(row.code), row.code);
  STATE_BY_WORDS.set(normalise(row.name), row.code);
}
for (const [spelling, code] of Object.entries(STATE_SPELLINGS)) STATE_BY_WORDS.set(normalise(spelling), code);
const STATE_NAME = new Map(STATES_AND_PROVINCES.map((row) => [row.code, row.name]));

const withoutCountry = (text: string) => text.replace(COUNTRY_TAIL, '');

function saidState(said: string): { code: string; town: string } | null {
  const text = withoutCountry(said);
  const words = normalise(text).split(' ').filter(Boolean);
  for (const n of [3, 2, 1]) {
    // At least one word must stay in front of the state.
    if (words.length <= n) continue;
    const code = STATE_BY_WORDS.get(words.slice(-n).join(' '));
    if (!code) continue;
    const pieces = text.trim().split(/\s+/);
    const town = pieces.slice(0, Math.max(0, pieces.length - n)).join(' ').replace(/[,\s]+$/, '');
    return { code, town };
  }
  return null;
}

function resolvedState(label: string): string | null {
  const pieces = withoutCountry(label)
    .split(',')
    .map((piece) => piece.trim())
    .filter(Boolean);
  if (pieces.length < 2) return null;
  return STATE_BY_WORDS.get(normalise(pieces[pieces.length - 1] as string)) ?? null;
}

/** A warning when the service resolved the place said into another state; else null. */
export function placeMismatchNote(said: string, label: string | null | undefined): string | null {
  if (!label) return null;
  const heard = saidState(said);
  const resolved = resolvedState(label);
  if (!heard || !resolved || heard.code === resolved) return null;
  return `No ${heard.town || said.trim()} found in ${STATE_NAME.get(heard.code)}. The route uses ${label}.`;
}

// ---- status -------------------------------------------------------------------------

export interface StatusInput {
  pickup: string;
  delivery: string;
  updating: boolean;
  retrying: boolean;
  route: Route | null;
  freshError: string | null;
}

/** The status line, first case that applies. */
export function statusLine({ pickup, delivery, updating, retrying, route, freshError }: StatusInput): string {
  if (!pickup && !delivery) return 'Appears when pickup and delivery are heard';
  if (!delivery) return 'Waiting for delivery';
  if (!pickup) return 'Waiting for pickup';
  if (updating || retrying) return route ? 'Updating route…' : 'Finding the route…';
  if (freshError) return freshError;
  if (route?.deadhead_error) return `Deadhead: ${route.deadhead_error}`;
  if (route) return [route.deadhead?.origin.label, route.pickup.label, route.delivery.label].filter(Boolean).join(' → ');
  return '';
}
