// The console's organisation reads against the fake client.
import { describe, expect, it } from 'vitest';
import { fakeBackendClient, type TableQuery } from '../../test/fakeBackendClient';
import { ORG_LOADS_PAGE, fetchOrgLoads } from './teamData';

const rows = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ id: `l${from + i}`, user_id: 'u' }));

describe('fetchOrgLoads', () => {
  it('counts a load once when a load saved between two page reads shifts it onto the next page', async () => {
    const fake = fakeBackendClient();
    // The second page starts one row early: its first row is the first page's last.
    fake.tables.mockImplementation((q: TableQuery) => ({
      data: q.range?.[0] === 0 ? rows(0, ORG_LOADS_PAGE) : rows(ORG_LOADS_PAGE - 1, 11),
      error: null,
    }));
    const loads = await fetchOrgLoads(fake.asClient(), 'o1');
    expect(fake.tables.mock.calls.map(([q]) => q.range)).toEqual([
      [0, ORG_LOADS_PAGE - 1],
      [ORG_LOADS_PAGE, 2 * ORG_LOADS_PAGE - 1],
    ]);
    expect(loads.map((l) => l.id)).toEqual(rows(0, ORG_LOADS_PAGE + 10).map((l) => l.id));
  });
});
