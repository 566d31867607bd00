// A dispatcher's figures over their saved loads, and the verdict that sets them beside
// their peers. Pure: each function reads "now" once. My stats and the team console both
// compute from here, so the two never disagree about a number.
import { lossReason, type LoadRow } from '../../../core/loads';

// The steps of a broker call in display order; the ids are the keys of `call_checks`.
export { CALL_CHECKLIST } from '../../../core/constants';

/** The only loss the dispatcher's handling of the call is blamed for. */
export const CONTROLLABLE_LOSS_REASONS: ReadonlySet<string> = new Set(['lost_on_call']);

export const MIN_SCORED_CALLS = 10;
export const MIN_EXPLAINED_LOSSES = 5;
export const HISTOGRAM_DAYS = 14;
export const DAY_MS = 86_400_000;

/** What the statistics read of a load; rows may come from either screen's query. */
export type StatsLoad = Partial<LoadRow> & { call_score?: unknown; rate_usd?: unknown; miles?: unknown };

export interface RosterRow {
  user_id?: string | null;
  invited_email?: string | null;
  role?: string | null;
  status?: string | null;
}

export interface TeamMemberStats {
  userId: string;
  email: string;
  role: string | null;
  total: number;
  last7d: number;
  last30d: number;
  active: number;
  completed: number;
  booked: number;
  lost: number;
  pending: number;
  booked7d: number;
  revenue: number;
  revenue30d: number;
  milesTotal: number;
  revenueWithMiles: number;
  daily: number[];
  lastActiveAt: number | null;
  scoreSum: number;
  scoredCalls: number;
  lostControllable: number;
  lostExternal: number;
  lostUnexplained: number;
  lossReasons: Record<string, number>;
  bookingRate: number | null;
  ratePerMile: number | null;
  processScore: number | null;
  explainedLosses: number;
  controllableLossShare: number | null;
}

export type VerdictId = 'performing' | 'not_their_fault' | 'easy_freight' | 'needs_coaching' | 'unknown';

export interface TeamVerdict {
  verdict: VerdictId;
  label: string;
  detail: string;
}

export interface StepPassRate {
  id: string;
  passed: number;
  applicable: number;
  example: string;
  quote: string;
  rate: number;
}

export interface LossReasonCount {
  reason: string;
  count: number;
  quote: string;
}

export interface LaneCount {
  lane: string;
  count: number;
  booked: number;
}

export const VERDICT_TEXTS = Object.freeze({
  notEnough: {
    verdict: 'unknown',
    label: 'Not enough reviewed calls yet',
    detail: `A read needs at least ${MIN_SCORED_CALLS} scored calls and some resolved outcomes.`,
  },
  noPeers: {
    verdict: 'unknown',
    label: 'No one to compare against yet',
    detail: 'This reading compares dispatchers with each other, so it needs at least two.',
  },
  performing: {
    verdict: 'performing',
    label: 'Running good calls and winning them',
    detail: 'Above the team on both how the call is run and how often it lands.',
  },
  not_their_fault: {
    verdict: 'not_their_fault',
    label: 'Running good calls that are not landing',
    detail:
      'They work the call as well as anyone and still lose more. Look at the rates they are given, the trucks available to them, and the lanes they are handed before looking at them.',
  },
  easy_freight: {
    verdict: 'easy_freight',
    label: 'Winning without working the call',
    detail:
      'Landing loads while skipping steps. Usually easier freight rather than better selling — and the skipped steps are where detention and lumper costs get discovered later.',
  },
  needs_coaching: {
    verdict: 'needs_coaching',
    label: 'The call itself is where to start',
    detail: 'Below the team on both. The step breakdown below says which parts to work on.',
  },
} satisfies Record<string, TeamVerdict>);

function timeOf(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date)) return null;
  const t = new Date(value).getTime();
  return Number.isFinite(t) ? t : null;
}

function localMidnight(t: number): number {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** Calendar days from the timestamp's local date to now's; a daylight-saving day still counts as one. */
export function dayIndex(timestamp: unknown, now: number): number | null {
  const t = timeOf(timestamp);
  if (t === null) return null;
  return Math.round((localMidnight(now) - localMidnight(t)) / DAY_MS);
}

export function dispatcherKey(load: StatsLoad): string {
  if (load.user_id) return load.user_id;
  if (load.captured_by_email) return `deleted:${load.captured_by_email}`;
  return 'deleted';
}

/**
 * A number a column holds. Null, undefined and blank text are absent: `Number(null)` and
 * `Number('')` are 0, which would score an unscored call as a zero.
 */
export function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

export function newMemberStats(userId: string, email: string, role: string | null): TeamMemberStats {
  return {
    userId,
    email,
    role,
    total: 0,
    last7d: 0,
    last30d: 0,
    active: 0,
    completed: 0,
    booked: 0,
    lost: 0,
    pending: 0,
    booked7d: 0,
    revenue: 0,
    revenue30d: 0,
    milesTotal: 0,
    revenueWithMiles: 0,
    daily: new Array<number>(HISTOGRAM_DAYS).fill(0),
    lastActiveAt: null,
    scoreSum: 0,
    scoredCalls: 0,
    lostControllable: 0,
    lostExternal: 0,
    lostUnexplained: 0,
    lossReasons: {},
    bookingRate: null,
    ratePerMile: null,
    processScore: null,
    explainedLosses: 0,
    controllableLossShare: null,
  };
}

function countLoad(entry: TeamMemberStats, load: StatsLoad, now: number): void {
  entry.total += 1;
  const t = timeOf(load.created_at);
  const age = t === null ? Number.POSITIVE_INFINITY : now - t;
  if (age <= 7 * DAY_MS) entry.last7d += 1;
  if (age <= 30 * DAY_MS) entry.last30d += 1;
  if (load.status === 'completed') entry.completed += 1;
  else entry.active += 1;
  if (t !== null && (entry.lastActiveAt === null || t > entry.lastActiveAt)) entry.lastActiveAt = t;
  const d = dayIndex(load.created_at, now);
  if (d !== null && d >= 0 && d < HISTOGRAM_DAYS) entry.daily[HISTOGRAM_DAYS - 1 - d]! += 1;
  const score = numberOf(load.call_score);
  if (score !== null) {
    entry.scoreSum += score;
    entry.scoredCalls += 1;
  }
  if (load.outcome === 'booked') {
    entry.booked += 1;
    if (age <= 7 * DAY_MS) entry.booked7d += 1;
    const rate = numberOf(load.rate_usd);
    if (rate !== null && rate > 0) {
      entry.revenue += rate;
      if (age <= 30 * DAY_MS) entry.revenue30d += rate;
      const miles = numberOf(load.miles);
      if (miles !== null && miles > 0) {
        entry.milesTotal += miles;
        entry.revenueWithMiles += rate;
      }
    }
  } else if (load.outcome === 'lost') {
    entry.lost += 1;
    const reason = load.loss_reason;
    if (reason) {
      if (CONTROLLABLE_LOSS_REASONS.has(reason)) entry.lostControllable += 1;
      else entry.lostExternal += 1;
      entry.lossReasons[reason] = (entry.lossReasons[reason] ?? 0) + 1;
    } else {
      entry.lostUnexplained += 1;
    }
  } else {
    entry.pending += 1;
  }
}

function derive(entry: TeamMemberStats): void {
  const resolved = entry.booked + entry.lost;
  entry.bookingRate = resolved > 0 ? entry.booked / resolved : null;
  entry.ratePerMile = entry.milesTotal > 0 ? entry.revenueWithMiles / entry.milesTotal : null;
  entry.processScore = entry.scoredCalls >= MIN_SCORED_CALLS ? entry.scoreSum / entry.scoredCalls : null;
  entry.explainedLosses = entry.lostControllable + entry.lostExternal;
  entry.controllableLossShare =
    entry.explainedLosses >= MIN_EXPLAINED_LOSSES ? entry.lostControllable / entry.explainedLosses : null;
}

/** One entry per active roster member, plus one per former dispatcher whose loads remain. */
export function teamRollup(loads: readonly StatsLoad[], roster: readonly RosterRow[]): TeamMemberStats[] {
  const now = Date.now();
  const entries = new Map<string, TeamMemberStats>();
  for (const row of roster) {
    if (row.status === 'active' && row.user_id) {
      entries.set(row.user_id, newMemberStats(row.user_id, row.invited_email ?? '', row.role ?? null));
    }
  }
  for (const load of loads) {
    let entry = load.user_id ? entries.get(load.user_id) : undefined;
    if (!entry) {
      const key = dispatcherKey(load);
      const formerKey = `former:${key}`;
      entry = entries.get(formerKey);
      if (!entry) {
        entry = newMemberStats(key, load.captured_by_email || 'Former member', null);
        entries.set(formerKey, entry);
      }
    }
    countLoad(entry, load, now);
  }
  const list = [...entries.values()];
  list.forEach(derive);
  return list.sort(
    (a, b) =>
      Number(b.role !== null) - Number(a.role !== null) ||
      b.revenue - a.revenue ||
      b.booked - a.booked ||
      b.total - a.total,
  );
}

/** The middle of two or more numbers (the mean of the two middle ones for an even count). */
export function median(numbers: readonly number[]): number {
  const sorted = [...numbers].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? (sorted[mid] as number) : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
}

export function verdictFor(
  member: Pick<TeamMemberStats, 'processScore' | 'bookingRate'>,
  scoreMedian: number | null,
  rateMedian: number | null,
  peerCount: number,
): TeamVerdict {
  const { processScore, bookingRate } = member;
  if (processScore === null || bookingRate === null) return { ...VERDICT_TEXTS.notEnough };
  if (peerCount < 2 || scoreMedian === null || rateMedian === null) return { ...VERDICT_TEXTS.noPeers };
  const goodCalls = processScore >= scoreMedian;
  const landing = bookingRate >= rateMedian;
  if (goodCalls && landing) return { ...VERDICT_TEXTS.performing };
  if (goodCalls) return { ...VERDICT_TEXTS.not_their_fault };
  if (landing) return { ...VERDICT_TEXTS.easy_freight };
  return { ...VERDICT_TEXTS.needs_coaching };
}

export function teamVerdict(member: TeamMemberStats, members: readonly TeamMemberStats[]): TeamVerdict {
  if (member.processScore === null || member.bookingRate === null) return verdictFor(member, null, null, 0);
  const peers = members.filter((m) => m.role !== null && m.processScore !== null && m.bookingRate !== null);
  const enough = peers.length >= 2;
  return verdictFor(
    member,
    enough ? median(peers.map((p) => p.processScore as number)) : null,
    enough ? median(peers.map((p) => p.bookingRate as number)) : null,
    peers.length,
  );
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** How often each step was covered where it applied; quotes and examples from the newest load that has one. */
export function stepPassRates(loads: readonly StatsLoad[]): StepPassRate[] {
  const entries = new Map<string, StepPassRate>();
  for (const load of loads) {
    if (!isRecord(load.call_checks)) continue;
    for (const [id, check] of Object.entries(load.call_checks)) {
      if (!isRecord(check) || (check.result !== 'pass' && check.result !== 'miss')) continue;
      let entry = entries.get(id);
      if (!entry) {
        entry = { id, passed: 0, applicable: 0, example: '', quote: '', rate: 0 };
        entries.set(id, entry);
      }
      entry.applicable += 1;
      if (check.result === 'pass') {
        entry.passed += 1;
        if (!entry.quote && typeof check.quote === 'string' && check.quote) entry.quote = check.quote;
      } else if (!entry.example && typeof load.title === 'string' && load.title) {
        entry.example = load.title;
      }
    }
  }
  return [...entries.values()].map((entry) => ({ ...entry, rate: entry.passed / entry.applicable }));
}

/** Reasons of lost loads, most frequent first (ties in order of first sight), each with the first quote found. */
export function lossReasonRanking(loads: readonly StatsLoad[]): LossReasonCount[] {
  const counts = new Map<string, LossReasonCount>();
  for (const load of loads) {
    if (load.outcome !== 'lost' || !load.loss_reason) continue;
    let entry = counts.get(load.loss_reason);
    if (!entry) {
      entry = { reason: load.loss_reason, count: 0, quote: '' };
      counts.set(load.loss_reason, entry);
    }
    entry.count += 1;
    if (!entry.quote && typeof load.loss_reason_quote === 'string' && load.loss_reason_quote) {
      entry.quote = load.loss_reason_quote;
    }
  }
  // Array sort is stable, so ties keep the order of first sight.
  return [...counts.values()].sort((a, b) => b.count - a.count);
}

/** Loads per calendar day, oldest first, today last. */
export function dailySeries(loads: readonly StatsLoad[], days = 30): number[] {
  const now = Date.now();
  const series = new Array<number>(days).fill(0);
  for (const load of loads) {
    const d = dayIndex(load.created_at, now);
    if (d !== null && d >= 0 && d < days) series[days - 1 - d]! += 1;
  }
  return series;
}

/** "City, ST" from a place as said or resolved ("Dallas, TX 75201, USA" gives "Dallas, TX"). */
export function shortPlace(text: unknown): string {
  if (typeof text !== 'string') return '';
  const pieces = text
    .split(',')
    .map((piece) => piece.trim())
    .filter(Boolean);
  if (pieces.length === 0) return '';
  if (pieces.length === 1) return pieces[0] as string;
  const state = (pieces[1] as string).split(/\s+/)[0];
  return `${pieces[0]}, ${state}`;
}

export function topLanes(loads: readonly StatsLoad[], n = 5): LaneCount[] {
  const lanes = new Map<string, LaneCount>();
  for (const load of loads) {
    const from = shortPlace(load.pickup_location);
    const to = shortPlace(load.delivery_location);
    if (!from || !to) continue;
    const lane = `${from} → ${to}`;
    let entry = lanes.get(lane);
    if (!entry) {
      entry = { lane, count: 0, booked: 0 };
      lanes.set(lane, entry);
    }
    entry.count += 1;
    if (load.outcome === 'booked') entry.booked += 1;
  }
  return [...lanes.values()].sort((a, b) => b.count - a.count).slice(0, n);
}

/** The label of a loss reason key; an unknown key is shown as itself. */
export function lossReasonLabel(key: string): string {
  return lossReason(key)?.label ?? key;
}

export function isControllable(key: string): boolean {
  return CONTROLLABLE_LOSS_REASONS.has(key);
}
