// The saved load: one row of the backend table `loads`, the columns each read asks for,
// outcomes and loss reasons, and the pure mapping between the page's load record and a
// row. The functions that send rows to the backend live with the capture store; they
// build their writes from here.
import { FIELD_KEYS } from '../fields/fieldDefs';
import type { ConfidenceMap, LoadFieldKey, RozevIZData } from '../records';
import { deadheadMilesForRow, fieldText, loadedMilesForRow, parseRateTotal } from './parsers';

export const LOADS_TABLE = 'loads';

/** Outcomes in display order; a row without one counts as "pending". */
export const LOAD_OUTCOMES = Object.freeze(['pending', 'booked', 'lost'] as const);
export type LoadOutcome = (typeof LOAD_OUTCOMES)[number];

export function isLoadOutcome(value: unknown): value is LoadOutcome {
  return typeof value === 'string' && (LOAD_OUTCOMES as readonly string[]).includes(value);
}

/** The outcome a row stands for: a missing or unknown value counts as "pending". */
export function outcomeOf(row: { outcome?: unknown } | null | undefined): LoadOutcome {
  return isLoadOutcome(row?.outcome) ? row.outcome : 'pending';
}

/** Every status other than "completed" counts as active. */
export type LoadStatus = 'active' | 'completed';

export function isCompleted(row: { status?: unknown } | null | undefined): boolean {
  return row?.status === 'completed';
}

export interface LossReason {
  readonly key: string;
  readonly label: string;
  /** Whether the dispatcher could have kept the load. */
  readonly controllable: boolean;
}

export const LOSS_REASONS: readonly LossReason[] = Object.freeze(
  [
    { key: 'rate_too_low', label: 'Rate too low', controllable: false },
    { key: 'already_covered', label: 'Already covered', controllable: false },
    { key: 'no_truck', label: 'No truck / wrong equipment', controllable: false },
    { key: 'requirements', label: "Couldn't meet requirements", controllable: false },
    { key: 'schedule', label: "Couldn't make the schedule", controllable: false },
    { key: 'lost_on_call', label: 'Lost on the call', controllable: true },
    { key: 'other', label: 'Something else', controllable: false },
  ].map((reason) => Object.freeze(reason)),
);

export function lossReason(key: unknown): LossReason | undefined {
  return LOSS_REASONS.find((reason) => reason.key === key);
}

/** The sixteen text columns: every field of the record but the two miles fields. */
export type LoadTextColumn = Exclude<LoadFieldKey, 'miles' | 'deadhead_miles'>;
export const LOAD_TEXT_COLUMNS: readonly LoadTextColumn[] = Object.freeze(
  FIELD_KEYS.filter((key): key is LoadTextColumn => key !== 'miles' && key !== 'deadhead_miles'),
);

export type CallDirection = 'inbound' | 'outbound';

/** One row of `loads`. Reads ask for a subset of the columns, so every one may be absent. */
export interface LoadRow extends Partial<Record<LoadTextColumn, string>> {
  id: string;
  user_id?: string;
  org_id?: string | null;
  miles?: number | null;
  deadhead_miles?: number | null;
  loaded_route_miles?: number | null;
  rate_usd?: number | null;
  confidence?: ConfidenceMap | null;
  transcript?: string | null;
  title?: string | null;
  created_at?: string;
  updated_at?: string;
  outcome?: LoadOutcome | null;
  status?: string | null;
  copied_at?: string | null;
  caller_phone?: string | null;
  caller_name?: string | null;
  call_direction?: CallDirection | null;
  rc_session_id?: string | null;
  // Filled by the backend's call scoring; the pages only read them.
  loss_reason?: string | null;
  loss_reason_quote?: string | null;
  loss_reason_source?: string | null;
  loss_note?: string | null;
  call_score?: number | null;
  call_checks?: unknown;
  call_score_skipped?: boolean | null;
  call_scored_at?: string | null;
  captured_by_email?: string | null;
}

/** Columns of the history list. */
export const HISTORY_COLUMNS = Object.freeze([
  'id', 'title', 'status', 'outcome', 'loss_reason', 'loss_reason_quote', 'loss_reason_source', 'call_score',
  'driver_location', 'pickup_location', 'delivery_location', 'pickup_datetime', 'rate',
  'caller_phone', 'caller_name', 'call_direction', 'created_at', 'updated_at',
] as const);

/** Columns the statistics read. */
export const STATS_COLUMNS = Object.freeze([
  'id', 'title', 'status', 'outcome', 'loss_reason', 'loss_reason_quote', 'loss_reason_source', 'loss_note',
  'call_score', 'call_checks', 'call_score_skipped', 'rate', 'rate_usd', 'miles',
  'pickup_location', 'delivery_location', 'created_at',
] as const);

/** A column list as the backend's select parameter wants it. */
export function selectList(columns: readonly string[]): string {
  return columns.join(',');
}

// ---------------------------------------------------------------------------------------
// Title

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function shortPlace(place: string): string {
  const parts = place.split(',');
  return parts.length <= 2 ? place : `${(parts[0] as string).trim()}, ${(parts[1] as string).trim()}`;
}

/** "Pickup → Delivery — pickup time", or "Load — Jun 24" when nothing is known yet. */
export function loadTitle(
  fields: Readonly<Partial<Record<string, unknown>>> | null | undefined,
  createdAt?: Date | string | number | null,
): string {
  const pickup = fieldText(fields?.pickup_location);
  const delivery = fieldText(fields?.delivery_location);
  const when = fieldText(fields?.pickup_datetime);
  let title = pickup && delivery ? `${shortPlace(pickup)} → ${shortPlace(delivery)}` : pickup || delivery;
  if (when) title = title ? `${title} — ${when}` : when;
  if (title) return title;
  const created = createdAt === null || createdAt === undefined ? null : new Date(createdAt);
  if (created && !Number.isNaN(created.getTime())) {
    return `Load — ${MONTHS[created.getMonth()]} ${created.getDate()}`;
  }
  return 'Untitled load';
}

// ---------------------------------------------------------------------------------------
// Caller columns

/** The caller details of a captured telephone call, as the telephony watcher keeps them. */
export interface CallContextLike {
  captureId?: unknown;
  sessionId?: unknown;
  phone?: unknown;
  name?: unknown;
  direction?: unknown;
}

export interface CallerColumns {
  caller_phone?: string;
  caller_name?: string;
  call_direction?: CallDirection;
  rc_session_id?: string;
}

const E164 = /^\+[1-9]\d{6,14}$/;

/** The caller columns whose values are valid; the rest are left out. */
export function callerColumns(context: CallContextLike | null | undefined): CallerColumns {
  const columns: CallerColumns = {};
  if (!context) return columns;
  if (typeof context.phone === 'string') {
    const phone = context.phone.replace(/[\s().-]/g, '');
    if (E164.test(phone)) columns.caller_phone = phone;
  }
  if (typeof context.name === 'string' && context.name.trim() !== '') {
    columns.caller_name = Array.from(context.name.trim()).slice(0, 100).join('');
  }
  if (typeof context.direction === 'string') {
    const direction = context.direction.toLowerCase();
    if (direction === 'inbound' || direction === 'outbound') columns.call_direction = direction;
  }
  if (typeof context.sessionId === 'string' && context.sessionId !== '') columns.rc_session_id = context.sessionId;
  return columns;
}

// ---------------------------------------------------------------------------------------
// Record ↔ row

export interface RouteMiles {
  loadedMiles: number | null;
  deadheadMiles: number | null;
}

export interface SaveRowInput {
  fields: Readonly<Partial<Record<string, unknown>>>;
  confidence?: ConfidenceMap | null;
  transcript?: string | null;
  /** Carries the outcome to save, when the save is asked to set one. */
  extra?: { outcome?: unknown } | null;
  routeMiles?: RouteMiles | null;
  now?: Date;
}

/** The columns every save writes (insert and update alike). */
export type SaveRow = Record<LoadTextColumn, string> & {
  confidence: ConfidenceMap;
  transcript: string;
  title: string;
  updated_at: string;
  rate_usd: number | null;
  miles: number | null;
  deadhead_miles?: number | null;
  loaded_route_miles?: number;
  outcome?: LoadOutcome;
};

/** The columns of one save of the current load. */
export function saveRowColumns(input: SaveRowInput): SaveRow {
  const { fields } = input;
  const now = input.now ?? new Date();
  const row = {} as SaveRow;
  for (const column of LOAD_TEXT_COLUMNS) row[column] = fieldText(fields[column]);
  row.confidence = { ...(input.confidence ?? {}) };
  row.transcript = typeof input.transcript === 'string' ? input.transcript : '';
  row.title = loadTitle(fields, now);
  row.updated_at = now.toISOString();
  row.rate_usd = parseRateTotal(fields.rate);
  row.miles = loadedMilesForRow(fields);
  const deadhead = deadheadMilesForRow(fields, input.routeMiles?.deadheadMiles);
  if (deadhead !== undefined) row.deadhead_miles = deadhead;
  const routeLoaded = input.routeMiles?.loadedMiles;
  if (typeof routeLoaded === 'number' && Number.isFinite(routeLoaded) && routeLoaded !== 0) {
    row.loaded_route_miles = routeLoaded;
  }
  if (isLoadOutcome(input.extra?.outcome)) row.outcome = input.extra.outcome;
  return row;
}

/** The columns written only when a load is first inserted. */
export function insertOnlyColumns(
  userId: string,
  orgId: string | null | undefined,
  callContext: CallContextLike | null | undefined,
): { user_id: string; org_id?: string } & CallerColumns {
  return { user_id: userId, ...(orgId ? { org_id: orgId } : {}), ...callerColumns(callContext) };
}

/**
 * A saved row as the current load: every field from the row (null as empty text). The
 * deadhead is shown only when it was heard on the call, that is when its confidence is not
 * zero; one taken from the route must not look as if the broker had said it.
 */
export function loadRecordFromRow(row: Readonly<Record<string, unknown>>): { data: RozevIZData; confidence: ConfidenceMap } {
  const data = {} as RozevIZData;
  for (const key of FIELD_KEYS) {
    const value = row[key];
    data[key] = value === null || value === undefined ? '' : String(value);
  }
  const stored = row.confidence;
  const confidence: ConfidenceMap =
    stored && typeof stored === 'object' && !Array.isArray(stored) ? { ...(stored as ConfidenceMap) } : {};
  const heard = confidence.deadhead_miles;
  if (typeof heard !== 'number' || heard === 0) data.deadhead_miles = '';
  return { data, confidence };
}

/**
 * The error text of a failed statistics read: the backend's message, details and hint
 * (those present) joined by " — ", or a sentence of our own when it gave none.
 */
export function statsReadErrorText(error: unknown): string {
  const source = (error ?? {}) as { message?: unknown; details?: unknown; hint?: unknown };
  const parts = [source.message, source.details, source.hint]
    .filter((part): part is string => typeof part === 'string' && part.trim() !== '')
    .map((part) => part.trim());
  return parts.length > 0 ? parts.join(' — ') : 'Could not read your loads';
}
