// Runs in a zone with daylight saving, so calendar days and elapsed days part ways.
process.env.TZ = 'America/Chicago';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DAY_MS,
  dailySeries,
  dayIndex,
  dispatcherKey,
  lossReasonRanking,
  median,
  shortPlace,
  stepPassRates,
  teamRollup,
  teamVerdict,
  topLanes,
  verdictFor,
  type RosterRow,
  type StatsLoad,
} from './stats';

// Monday after the spring change (Sunday 8 March 2026, 2:00 CST → 3:00 CDT), at noon.
const NOW = new Date('2026-03-09T12:00:00-05:00').getTime();
const ME: RosterRow = { user_id: 'u1', invited_email: 'me@example.test', role: 'dispatcher', status: 'active' };

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

const iso = (t: number) => new Date(t).toISOString();
const load = (extra: StatsLoad = {}): StatsLoad => ({ user_id: 'u1', created_at: iso(NOW - 3_600_000), ...extra });
const mine = (loads: StatsLoad[]) => teamRollup(loads, [ME])[0]!;

describe('dayIndex', () => {
  it('counts calendar days, not elapsed ones, across the daylight-saving change', () => {
    // 23 hours between the local midnights of Sunday and Monday.
    expect(dayIndex('2026-03-08T00:01:00-06:00', NOW)).toBe(1);
    expect(dayIndex('2026-03-07T23:59:00-06:00', NOW)).toBe(2);
    expect(dayIndex(iso(NOW), NOW)).toBe(0);
    expect(dayIndex('not a date', NOW)).toBeNull();
    expect(dayIndex(undefined, NOW)).toBeNull();
  });

  it('puts a load from yesterday 23:59 at position 12 of the histogram though it is under 24 hours old', () => {
    const early = new Date('2026-03-09T00:30:00-05:00').getTime();
    vi.setSystemTime(early);
    const stats = mine([load({ created_at: '2026-03-08T23:59:00-05:00' })]);
    expect(stats.daily[12]).toBe(1);
    expect(stats.daily[13]).toBe(0);
    expect(stats.last7d).toBe(1);
  });
});

describe('teamRollup', () => {
  it('gives a process score only from the 10th scored call, as the mean of all; null and blank scores are absent', () => {
    const nine = Array.from({ length: 9 }, (_, i) => load({ call_score: 50 + i }));
    const unscored = [load({ call_score: null }), load({ call_score: '' as unknown as number }), load()];
    const nineStats = mine([...nine, ...unscored]);
    expect(nineStats.scoredCalls).toBe(9);
    expect(nineStats.processScore).toBeNull();
    const ten = mine([...nine, ...unscored, load({ call_score: '95' as unknown as number })]);
    expect(ten.scoredCalls).toBe(10);
    expect(ten.processScore).toBeCloseTo((50 + 51 + 52 + 53 + 54 + 55 + 56 + 57 + 58 + 95) / 10);
  });

  it('needs 5 explained losses for a controllable share; unexplained ones never count', () => {
    const lost = (loss_reason: string | null) => load({ outcome: 'lost', loss_reason });
    const four = mine([lost('lost_on_call'), lost('rate_too_low'), lost('no_truck'), lost('schedule'), lost(null), lost(null)]);
    expect(four).toMatchObject({ lost: 6, explainedLosses: 4, lostUnexplained: 2, controllableLossShare: null });
    const five = mine([lost('lost_on_call'), lost('lost_on_call'), lost('rate_too_low'), lost('mystery'), lost('no_truck')]);
    expect(five).toMatchObject({ lostControllable: 2, lostExternal: 3, controllableLossShare: 0.4 });
    expect(five.lossReasons).toEqual({ lost_on_call: 2, rate_too_low: 1, mystery: 1, no_truck: 1 });
  });

  it('reads the booking rate from resolved loads only', () => {
    const booked = mine([load({ outcome: 'booked' }), load({ outcome: 'booked' }), load({ outcome: 'booked' }), load()]);
    expect(booked).toMatchObject({ booked: 3, lost: 0, pending: 1, bookingRate: 1 });
    expect(mine([load(), load({ outcome: null })]).bookingRate).toBeNull();
  });

  it('sums revenue and miles only over booked loads with a rate above 0', () => {
    const stats = mine([
      load({ outcome: 'booked', rate_usd: 0, miles: 500 }),
      load({ outcome: 'booked', rate_usd: 1000, miles: 400 }),
      load({ outcome: 'booked', rate_usd: 600 }),
      load({ outcome: 'booked', rate_usd: 900, miles: 300, created_at: iso(NOW - 40 * DAY_MS) }),
      load({ outcome: 'lost', rate_usd: 5000, miles: 100 }),
    ]);
    expect(stats).toMatchObject({ revenue: 2500, revenue30d: 1600, milesTotal: 700, revenueWithMiles: 1900 });
    expect(stats.ratePerMile).toBeCloseTo(1900 / 700);
  });

  it('counts by elapsed time for the 7 and 30 day figures: 7 days and 1 ms is out', () => {
    const stats = mine([
      load({ created_at: iso(NOW - 7 * DAY_MS), outcome: 'booked' }),
      load({ created_at: iso(NOW - 7 * DAY_MS - 1), outcome: 'booked' }),
      load({ created_at: iso(NOW - 30 * DAY_MS - 1) }),
      load({ status: 'completed' }),
    ]);
    expect(stats).toMatchObject({ total: 4, last7d: 2, last30d: 3, booked7d: 1, active: 3, completed: 1 });
    expect(stats.lastActiveAt).toBe(NOW - 3_600_000);
  });

  it('gathers loads of people no longer on the roster in one former entry per key, after every member', () => {
    const roster: RosterRow[] = [
      ME,
      { user_id: 'u2', invited_email: 'b@example.test', role: 'owner', status: 'active' },
      { user_id: 'u3', invited_email: 'gone@example.test', role: 'dispatcher', status: 'removed' },
      { invited_email: 'invited@example.test', role: 'dispatcher', status: 'active' },
    ];
    const rows = teamRollup(
      [
        load({ user_id: 'u3', captured_by_email: 'gone@example.test', outcome: 'booked', rate_usd: 9000 }),
        load({ user_id: 'u3', outcome: 'booked', rate_usd: 100 }),
        load({ user_id: undefined, captured_by_email: 'x@example.test' }),
        load({ user_id: undefined }),
        load({ user_id: 'u2', outcome: 'booked', rate_usd: 50 }),
      ],
      roster,
    );
    expect(rows.map((r) => [r.userId, r.email, r.role, r.total])).toEqual([
      ['u2', 'b@example.test', 'owner', 1],
      ['u1', 'me@example.test', 'dispatcher', 0],
      ['u3', 'gone@example.test', null, 2],
      ['deleted:x@example.test', 'x@example.test', null, 1],
      ['deleted', 'Former member', null, 1],
    ]);
    expect(dispatcherKey({ captured_by_email: 'a@b' })).toBe('deleted:a@b');
  });
});

describe('verdicts', () => {
  const member = (processScore: number | null, bookingRate: number | null, role: string | null = 'dispatcher') => ({
    ...mine([]),
    role,
    processScore,
    bookingRate,
  });

  it.each([
    [80, 0.5, 'performing'],
    [70, 0.5, 'performing'],
    [80, 0.3, 'not_their_fault'],
    [60, 0.5, 'easy_freight'],
    [60, 0.3, 'needs_coaching'],
  ])('score %s and rate %s against medians 70 and 0.5 is %s', (score, rate, verdict) => {
    expect(verdictFor(member(score, rate), 70, 0.5, 3).verdict).toBe(verdict);
  });

  it('says why there is no read: too few calls, or nobody to compare with', () => {
    expect(verdictFor(member(null, 0.5), 70, 0.5, 3).label).toBe('Not enough reviewed calls yet');
    expect(verdictFor(member(80, null), 70, 0.5, 3).detail).toBe(
      'A read needs at least 10 scored calls and some resolved outcomes.',
    );
    expect(verdictFor(member(80, 0.5), 70, 0.5, 1).label).toBe('No one to compare against yet');
    expect(verdictFor(member(80, 0.5), null, 0.5, 4).verdict).toBe('unknown');
  });

  it('compares against the medians of members with a role and both figures', () => {
    const a = member(80, 0.6);
    const b = member(60, 0.2);
    const former = member(10, 0.1, null);
    const unread = member(null, 0.9);
    expect(teamVerdict(a, [a, former, unread]).label).toBe('No one to compare against yet');
    // Two peers: the medians are their means, 70 and 0.4.
    expect(teamVerdict(a, [a, b, former, unread]).verdict).toBe('performing');
    expect(teamVerdict(b, [a, b, former]).verdict).toBe('needs_coaching');
    expect(teamVerdict(unread, [a, b]).label).toBe('Not enough reviewed calls yet');
    expect(median([3, 1, 2])).toBe(2);
    expect(median([4, 1, 3, 2])).toBe(2.5);
  });
});

describe('lists', () => {
  it('rates each step where it applied, with the newest quote and missed example', () => {
    const rates = stepPassRates([
      { title: 'Newest', call_checks: { rate_asked: { result: 'pass', quote: 'what does it pay' }, next_steps: { result: 'miss' } } },
      { title: 'Older', call_checks: { rate_asked: { result: 'pass', quote: 'old quote' }, next_steps: { result: 'miss' }, equipment_confirmed: { result: 'na' } } },
      { title: 'Broken', call_checks: 'not an object' },
      { title: 'Odd', call_checks: { rate_asked: { result: 'maybe' }, pickup_confirmed: null } },
    ]);
    expect(rates).toEqual([
      { id: 'rate_asked', passed: 2, applicable: 2, example: '', quote: 'what does it pay', rate: 1 },
      { id: 'next_steps', passed: 0, applicable: 2, example: 'Newest', quote: '', rate: 0 },
    ]);
  });

  it('ranks loss reasons by count, ties in order of first sight, with the first quote', () => {
    const lost = (loss_reason: string, loss_reason_quote = '') => ({ outcome: 'lost' as const, loss_reason, loss_reason_quote });
    expect(
      lossReasonRanking([
        lost('schedule'),
        lost('rate_too_low'),
        lost('rate_too_low', 'too cheap'),
        lost('schedule', 'cannot make Tuesday'),
        lost('no_truck'),
        lost('rate_too_low', 'later quote'),
        { outcome: 'booked', loss_reason: 'no_truck' },
      ]),
    ).toEqual([
      { reason: 'rate_too_low', count: 3, quote: 'too cheap' },
      { reason: 'schedule', count: 2, quote: 'cannot make Tuesday' },
      { reason: 'no_truck', count: 1, quote: '' },
    ]);
  });

  it('builds the daily series with today last', () => {
    const series = dailySeries(
      [load(), load({ created_at: '2026-03-08T00:01:00-06:00' }), load({ created_at: iso(NOW - 40 * DAY_MS) }), load({ created_at: 'bad' })],
      7,
    );
    expect(series).toEqual([0, 0, 0, 0, 0, 1, 1]);
    expect(dailySeries([]).length).toBe(30);
  });

  it('shortens places and counts the busiest lanes', () => {
    expect(shortPlace('Dallas, TX 75201, USA')).toBe('Dallas, TX');
    expect(shortPlace(' , Joplin ,')).toBe('Joplin');
    expect(shortPlace('')).toBe('');
    const lane = (pickup_location: string, delivery_location: string, outcome = 'pending') =>
      ({ pickup_location, delivery_location, outcome }) as StatsLoad;
    expect(
      topLanes(
        [
          lane('Dallas, TX 75201', 'Memphis, TN', 'booked'),
          lane('Dallas, TX', 'Memphis, TN, USA'),
          lane('Tulsa, OK', 'Memphis, TN'),
          lane('', 'Memphis, TN'),
        ],
        1,
      ),
    ).toEqual([{ lane: 'Dallas, TX → Memphis, TN', count: 2, booked: 1 }]);
  });
});
