// The invented organisation the team console shows in sample mode: five members with
// about two months of loads, drawn from a fixed-seed generator so the same page always
// shows the same organisation. Dates count back from the moment it is first needed, and
// each weekday gets its own number of calls. The rows have the shapes the console reads
// from the backend, so every figure, verdict and report works on them unchanged.
import { loadTitle } from '../../../core/loads/loadRow';
import type { RosterRow } from '../../backend/teamData';

export const SAMPLE_SEED = 20260814;
export const SAMPLE_DAYS = 62;
export const SAMPLE_ORG_ID = 'demo-org';
const DAY_MS = 86_400_000;

/** Mulberry32: one 32-bit state, a draw in [0, 1) each call. */
export function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let r = Math.imul(state ^ (state >>> 15), state | 1);
    r = (r + Math.imul(r ^ (r >>> 7), r | 61)) ^ r;
    return ((r ^ (r >>> 14)) >>> 0) / 4294967296;
  };
}

export interface Rng {
  draw: () => number;
  uniform: (a: number, b: number) => number;
  pick: <T>(list: readonly T[]) => T;
}

export function rngOf(draw: () => number): Rng {
  return {
    draw,
    uniform: (a, b) => a + draw() * (b - a),
    pick: (list) => list[Math.floor(draw() * list.length)] as (typeof list)[number],
  };
}

// Halves upward, as Math.round does for the positive numbers drawn here.
const round = (n: number) => Math.round(n);

export interface SampleProfile {
  key: string;
  email: string;
  role: 'owner' | 'admin' | 'dispatcher';
  joinedDaysAgo: number;
  callsPerWeekday: [number, number];
  bookingChance: number;
  ratePerMile: [number, number];
  lanes: readonly number[];
  quietDays: [number, number] | null;
  processRange: [number, number];
  lossWeights: ReadonlyArray<[string, number]>;
}

export const SAMPLE_PROFILES: readonly SampleProfile[] = Object.freeze([
  {
    key: 'rosa', email: 'rosa.owner@example.com', role: 'owner', joinedDaysAgo: 210, callsPerWeekday: [3, 6], bookingChance: 0.34,
    ratePerMile: [2.55, 3.15], lanes: [0, 1, 3, 5], quietDays: null, processRange: [0.82, 0.95],
    lossWeights: [['rate_too_low', 5], ['already_covered', 3], ['no_truck', 2], ['lost_on_call', 1], ['requirements', 1]],
  },
  {
    key: 'marcus', email: 'marcus.admin@example.com', role: 'admin', joinedDaysAgo: 150, callsPerWeekday: [2, 4], bookingChance: 0.46,
    ratePerMile: [2.9, 3.6], lanes: [2, 6, 8], quietDays: null, processRange: [0.9, 1.0],
    lossWeights: [['rate_too_low', 6], ['already_covered', 3], ['requirements', 1]],
  },
  {
    key: 'dale', email: 'dale.dispatch@example.com', role: 'dispatcher', joinedDaysAgo: 180, callsPerWeekday: [5, 9], bookingChance: 0.12,
    ratePerMile: [1.75, 2.25], lanes: [1, 4, 7, 9, 10], quietDays: [26, 33], processRange: [0.3, 0.6],
    lossWeights: [['lost_on_call', 8], ['rate_too_low', 3], ['already_covered', 2], ['no_truck', 1]],
  },
  {
    key: 'priya', email: 'priya.dispatch@example.com', role: 'dispatcher', joinedDaysAgo: 95, callsPerWeekday: [3, 5], bookingChance: 0.2,
    ratePerMile: [2.35, 2.85], lanes: [0, 4, 9, 11], quietDays: null, processRange: [0.85, 0.97],
    lossWeights: [['rate_too_low', 9], ['no_truck', 3], ['already_covered', 2], ['lost_on_call', 1]],
  },
  {
    key: 'jonah', email: 'jonah.dispatch@example.com', role: 'dispatcher', joinedDaysAgo: 24, callsPerWeekday: [1, 3], bookingChance: 0.32,
    ratePerMile: [2.2, 2.8], lanes: [3, 8, 11], quietDays: null, processRange: [0.5, 0.72],
    lossWeights: [['rate_too_low', 3], ['lost_on_call', 3], ['already_covered', 2], ['schedule', 1]],
  },
] satisfies SampleProfile[]);

export const SAMPLE_LANES: ReadonlyArray<{ from: string; to: string; miles: number }> = Object.freeze([
  { from: 'Amarillo, TX', to: 'Tulsa, OK', miles: 380 },
  { from: 'Ontario, CA', to: 'El Paso, TX', miles: 800 },
  { from: 'Chicago, IL', to: 'Atlanta, GA', miles: 715 },
  { from: 'Dallas, TX', to: 'Memphis, TN', miles: 450 },
  { from: 'Kansas City, MO', to: 'Denver, CO', miles: 600 },
  { from: 'Laredo, TX', to: 'Houston, TX', miles: 320 },
  { from: 'Fresno, CA', to: 'Seattle, WA', miles: 1000 },
  { from: 'Atlanta, GA', to: 'Miami, FL', miles: 660 },
  { from: 'Columbus, OH', to: 'Charlotte, NC', miles: 430 },
  { from: 'Birmingham, AL', to: 'Nashville, TN', miles: 190 },
  { from: 'Newark, NJ', to: 'Boston, MA', miles: 225 },
  { from: 'Phoenix, AZ', to: 'Salt Lake City, UT', miles: 650 },
]);

const EQUIPMENT = ['Reefer', 'Dry Van', 'Flatbed', 'Step Deck'] as const;
const COMMODITIES = ['Frozen chicken', 'Retail goods', 'Steel coils', 'Paper goods', 'Produce', 'Canned food', 'Building materials', 'Auto parts'] as const;
const PICKUP_TIMES = ['7:00 AM', '8:00 AM', '10:00 AM', '1:00 PM', '3:00 PM'] as const;

/** The checklist in sample order, each step harder to pass than the one before. */
export const SAMPLE_STEPS = Object.freeze([
  'rate_asked', 'pickup_confirmed', 'delivery_confirmed', 'freight_details', 'equipment_confirmed',
  'next_steps', 'rate_negotiated', 'appointment_type', 'accessorials_raised',
] as const);

const STEP_QUOTES: Readonly<Record<string, string>> = {
  rate_asked: 'what does it pay on that one',
  rate_negotiated: "that's low for that lane, I need more to make it work",
  pickup_confirmed: 'picks up tomorrow morning, eight AM',
  delivery_confirmed: 'delivering Thursday by six AM',
  appointment_type: "it's first come first served until three",
  freight_details: 'frozen chicken, forty three thousand pounds',
  equipment_confirmed: "it's a reefer, set at negative ten continuous",
  accessorials_raised: 'is there a lumper at delivery',
  next_steps: "send me the rate confirmation and I'll get you the driver info",
};

const LOSS_QUOTES: Readonly<Record<string, string>> = {
  rate_too_low: "that's all it pays, I can't go any higher on this one",
  already_covered: "that one's already covered, went out about an hour ago",
  no_truck: 'I need a reefer on it, a van will not work',
  requirements: 'we need a million in cargo coverage for this shipper',
  schedule: 'it has to be on the dock by six AM, no later',
  other: 'the shipper pulled it this morning',
};

export type SampleCheck = { result: 'pass' | 'miss' | 'na'; quote: string };

export type SampleLoad = {
  id: string;
  user_id: string;
  org_id: string;
  title: string;
  status: 'active' | 'completed';
  outcome: 'pending' | 'booked' | 'lost';
  pickup_location: string;
  delivery_location: string;
  pickup_datetime: string;
  equipment_type: string;
  commodity: string;
  rate: string;
  rate_usd: number;
  miles: number;
  loss_reason: string | null;
  loss_reason_source: string | null;
  loss_reason_quote: string | null;
  loss_note: null;
  call_checks: Record<string, SampleCheck> | null;
  call_score: number | null;
  call_scored_at: string | null;
  call_score_skipped: string | null;
  created_at: string;
};

export interface SampleOrganization {
  members: RosterRow[];
  loads: SampleLoad[];
}

/** The weighted loss reason: the first at which the draw, less the weights so far, is used up. */
export function pickLossReason(rng: Rng, weights: ReadonlyArray<[string, number]>): string {
  const total = weights.reduce((sum, [, w]) => sum + w, 0);
  let v = rng.draw() * total;
  for (const [reason, weight] of weights) {
    v -= weight;
    if (v <= 0) return reason;
  }
  return (weights[weights.length - 1] as [string, number])[0];
}

/** The call's checks and score; a pending call, and about one call in eight, has neither. */
export function sampleCallChecks(
  rng: Rng,
  profile: SampleProfile,
  outcome: SampleLoad['outcome'],
): { call_checks: Record<string, SampleCheck> | null; call_score: number | null } {
  if (outcome === 'pending' || rng.draw() < 0.12) return { call_checks: null, call_score: null };
  const a = rng.uniform(profile.processRange[0], profile.processRange[1]);
  const checks: Record<string, SampleCheck> = {};
  let passed = 0;
  let applicable = 0;
  SAMPLE_STEPS.forEach((step, i) => {
    const d = i / 8;
    if (step === 'rate_negotiated' && rng.draw() < 0.15) {
      checks[step] = { result: 'na', quote: '' };
      return;
    }
    const pass = a > d * 0.95 && rng.draw() < 0.5 + a / 2;
    checks[step] = pass ? { result: 'pass', quote: STEP_QUOTES[step] ?? '' } : { result: 'miss', quote: '' };
    applicable += 1;
    if (pass) passed += 1;
  });
  return { call_checks: checks, call_score: applicable === 0 ? null : round((passed / applicable) * 10000) / 100 };
}

function money(n: number): string {
  return n.toLocaleString('en-US');
}

/** One load, its draws in a fixed order. */
export function sampleLoad(rng: Rng, profile: SampleProfile, userId: string, day: Date, x: number, n: number): SampleLoad {
  const lane = SAMPLE_LANES[rng.pick(profile.lanes)] as (typeof SAMPLE_LANES)[number];
  const miles = round(lane.miles * rng.uniform(0.92, 1.1));
  const ratePerMile = rng.uniform(profile.ratePerMile[0], profile.ratePerMile[1]);
  const rateUsd = round((miles * ratePerMile) / 25) * 25;
  let outcome: SampleLoad['outcome'];
  if (x <= 3 && rng.draw() < 0.4) outcome = 'pending';
  else outcome = rng.draw() < profile.bookingChance ? 'booked' : 'lost';
  const lossReason = outcome === 'lost' && rng.draw() > 0.12 ? pickLossReason(rng, profile.lossWeights) : null;
  const { call_checks, call_score } = sampleCallChecks(rng, profile, outcome);
  const time = new Date(day.getTime());
  time.setHours(8 + Math.floor(rng.draw() * 9), Math.floor(rng.draw() * 60), 0, 0);
  const pickupDay = new Date(time.getTime());
  pickupDay.setDate(pickupDay.getDate() + round(rng.uniform(0.5, 2)));
  const pickupWhen = `${pickupDay.toLocaleDateString('en-US', { weekday: 'short', month: 'numeric', day: 'numeric' })}, ${rng.pick(PICKUP_TIMES)}`;
  const rate = rng.draw() < 0.35 ? `$${ratePerMile.toFixed(2)}/mile ($${money(rateUsd)} total)` : `$${money(rateUsd)}`;
  const status: SampleLoad['status'] = x > 21 && rng.draw() < 0.8 ? 'completed' : 'active';
  const equipment = rng.pick(EQUIPMENT);
  const commodity = rng.pick(COMMODITIES);
  const createdAt = time.toISOString();
  return {
    id: `demo-load-${userId}-${x}-${n}`,
    user_id: userId,
    org_id: SAMPLE_ORG_ID,
    title: loadTitle({ pickup_location: lane.from, delivery_location: lane.to, pickup_datetime: pickupWhen }, time),
    status,
    outcome,
    pickup_location: lane.from,
    delivery_location: lane.to,
    pickup_datetime: pickupWhen,
    equipment_type: equipment,
    commodity,
    rate,
    rate_usd: rateUsd,
    miles,
    loss_reason: lossReason,
    loss_reason_source: outcome === 'lost' ? 'ai' : null,
    loss_reason_quote: lossReason ? (LOSS_QUOTES[lossReason] ?? null) : null,
    loss_note: null,
    call_checks,
    call_score,
    call_scored_at: call_score !== null ? createdAt : null,
    call_score_skipped: call_score === null && outcome !== 'pending' ? 'too_short' : null,
    created_at: createdAt,
  };
}

/** How many calls a member takes on a day, before the ramp-up of a new member. */
function callsOn(rng: Rng, profile: SampleProfile, weekday: number): number {
  if (weekday === 0) return rng.draw() < 0.12 ? 1 : 0;
  if (weekday === 6) return rng.draw() < 0.5 ? round(rng.uniform(1, 2)) : 0;
  return round(rng.uniform(profile.callsPerWeekday[0], profile.callsPerWeekday[1]));
}

export function buildSampleOrganization(now: number = Date.now()): SampleOrganization {
  const rng = rngOf(mulberry32(SAMPLE_SEED));
  const members: RosterRow[] = [];
  const loads: SampleLoad[] = [];
  for (const profile of SAMPLE_PROFILES) {
    const joined = new Date(now - profile.joinedDaysAgo * DAY_MS).toISOString();
    const userId = `demo-${profile.key}`;
    members.push({
      id: `demo-member-${profile.key}`,
      user_id: userId,
      invited_email: profile.email,
      role: profile.role,
      status: 'active',
      created_at: joined,
      accepted_at: joined,
      provisioned_at: profile.role === 'owner' ? null : joined,
    });
    for (let x = SAMPLE_DAYS; x >= 0; x -= 1) {
      if (x > profile.joinedDaysAgo) continue;
      if (profile.quietDays && x >= profile.quietDays[0] && x <= profile.quietDays[1]) continue;
      const day = new Date(now - x * DAY_MS);
      let calls = callsOn(rng, profile, day.getDay());
      if (profile.joinedDaysAgo < 40) {
        const w = (profile.joinedDaysAgo - x) / 7;
        if (w < 1) calls = Math.min(calls, 1);
        else if (w < 2) calls = Math.min(calls, 2);
      }
      for (let n = 0; n < calls; n += 1) loads.push(sampleLoad(rng, profile, userId, day, x, n));
    }
  }
  loads.sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
  return { members, loads };
}

// Built once per page, at the first question; every answer is a copy.
let cached: SampleOrganization | null = null;

function organization(): SampleOrganization {
  cached ??= buildSampleOrganization();
  return cached;
}

/** Forgets the page's organisation (tests build it at a clock of their own). */
export function resetSampleOrganization(): void {
  cached = null;
}

const copyLoad = (load: SampleLoad): SampleLoad => ({
  ...load,
  call_checks: load.call_checks ? Object.fromEntries(Object.entries(load.call_checks).map(([k, v]) => [k, { ...v }])) : null,
});

export function sampleMembers(): RosterRow[] {
  return organization().members.map((member) => ({ ...member }));
}

export function sampleAnalyticsRows() {
  return organization().loads.map(({ user_id, status, outcome, loss_reason, rate_usd, miles, call_score, created_at }) => ({
    user_id, status, outcome, loss_reason, rate_usd, miles, call_score, created_at,
  }));
}

export function sampleRecentLoads(count = 40): SampleLoad[] {
  return organization().loads.slice(0, count).map(copyLoad);
}

export function sampleDispatcherLoads(userId: string, limit = 100): SampleLoad[] {
  return organization()
    .loads.filter((load) => load.user_id === userId)
    .slice(0, limit)
    .map(copyLoad);
}

export function sampleSummary(): { members: number; loads: number; days: number } {
  return { members: organization().members.length, loads: organization().loads.length, days: SAMPLE_DAYS };
}
