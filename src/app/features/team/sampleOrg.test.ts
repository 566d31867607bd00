import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  SAMPLE_DAYS,
  SAMPLE_SEED,
  buildSampleOrganization,
  mulberry32,
  resetSampleOrganization,
  sampleDispatcherLoads,
  sampleMembers,
  sampleRecentLoads,
  sampleSummary,
} from './sampleOrg';
import { heavyTestFile } from '../../../test/time';

heavyTestFile();

const DAY = 86_400_000;
let tz: string | undefined;

beforeEach(() => {
  tz = process.env.TZ;
  process.env.TZ = 'America/Chicago';
});
afterEach(() => {
  process.env.TZ = tz;
  resetSampleOrganization();
});

// A Wednesday afternoon, local time.
const NOW = new Date('2026-08-19T15:30:00-05:00').getTime();
const offsetOf = (createdAt: string) => {
  const day = (t: number) => {
    const d = new Date(t);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  };
  return Math.round((day(NOW) - day(Date.parse(createdAt))) / DAY);
};

describe('the sample organisation', () => {
  it('draws the known first values for its seed', () => {
    const draw = mulberry32(SAMPLE_SEED);
    expect([draw(), draw(), draw()]).toEqual([0.5491575326304883, 0.293593586422503, 0.07469979836605489]);
  });

  it('is the same organisation for the same moment, and the members are the five profiles', () => {
    const a = buildSampleOrganization(NOW);
    const b = buildSampleOrganization(NOW);
    expect(b).toEqual(a);
    expect(a.members.map((m) => m.role)).toEqual(['owner', 'admin', 'dispatcher', 'dispatcher', 'dispatcher']);
    expect(a.members.map((m) => m.provisioned_at === null)).toEqual([true, false, false, false, false]);
    for (const m of a.members) expect(m.invited_email).toMatch(/@example\.com$/);
    expect(a.loads.length).toBeGreaterThan(400);
  });

  it('keeps quiet days, ramps up a new member, and dates, rates and outcomes follow the rules', () => {
    const { loads, members } = buildSampleOrganization(NOW);
    const of = (key: string) => loads.filter((l) => l.user_id === `demo-${key}`);
    // Member 3 is quiet from 26 to 33 days ago.
    expect(of('dale').filter((l) => offsetOf(l.created_at) >= 26 && offsetOf(l.created_at) <= 33)).toEqual([]);
    expect(of('dale').length).toBeGreaterThan(0);
    // Member 5 joined 24 days ago: nothing before, one a day the first week, two the second.
    const jonah = of('jonah').map((l) => offsetOf(l.created_at));
    expect(Math.max(...jonah)).toBeLessThanOrEqual(24);
    const perDay = new Map<number, number>();
    for (const x of jonah) perDay.set(x, (perDay.get(x) ?? 0) + 1);
    for (const [x, n] of perDay) {
      const w = (24 - x) / 7;
      if (w < 1) expect(n).toBeLessThanOrEqual(1);
      else if (w < 2) expect(n).toBeLessThanOrEqual(2);
    }
    for (const load of loads) {
      const x = offsetOf(load.created_at);
      expect(x).toBeGreaterThanOrEqual(0);
      expect(x).toBeLessThanOrEqual(SAMPLE_DAYS);
      expect(load.rate_usd % 25).toBe(0);
      if (load.outcome === 'pending') {
        expect(x).toBeLessThanOrEqual(3);
        expect(load.call_score).toBeNull();
        expect(load.call_checks).toBeNull();
      }
      if (x <= 21) expect(load.status).toBe('active');
      const hour = new Date(load.created_at).getHours();
      expect(hour).toBeGreaterThanOrEqual(8);
      expect(hour).toBeLessThanOrEqual(16);
      expect(load.pickup_datetime).toMatch(/^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2}\/\d{1,2}, \d{1,2}:00 [AP]M$/);
      expect(load.title).toBe(`${load.pickup_location} → ${load.delivery_location} — ${load.pickup_datetime}`);
    }
    expect(loads.some((l) => l.outcome === 'pending')).toBe(true);
    expect(loads.some((l) => l.status === 'completed')).toBe(true);
    // Newest first.
    expect([...loads].sort((a, b) => b.created_at.localeCompare(a.created_at))).toEqual(loads);
    expect(members).toHaveLength(5);
  });

  it('answers copies, built once per page', () => {
    const first = sampleMembers();
    first[0]!.role = 'dispatcher';
    expect(sampleMembers()[0]!.role).toBe('owner');
    const recent = sampleRecentLoads();
    expect(recent).toHaveLength(40);
    recent[0]!.title = 'changed';
    expect(sampleRecentLoads(1)[0]!.title).not.toBe('changed');
    const dale = sampleDispatcherLoads('demo-dale');
    expect(dale.length).toBeLessThanOrEqual(100);
    expect(dale.every((l) => l.user_id === 'demo-dale')).toBe(true);
    expect(sampleSummary()).toEqual({ members: 5, loads: expect.any(Number), days: 62 });
  });
});
