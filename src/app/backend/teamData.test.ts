// The console's organisation reads against the fake client.
import { describe, expect, it, vi } from 'vitest';
import { fakeBackendClient, type TableQuery } from '../../test/fakeBackendClient';
import { INVITE_GONE_TEXT, declineInvite } from './organizations';
import { MEMBER_NOT_REMOVED_TEXT, ORG_LOADS_PAGE, ORG_NOT_RENAMED_TEXT, fetchOrgLoads, removeMember, updateOrganizationName } from './teamData';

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

describe('writes that must change a row', () => {
  const cases = [
    ['removeMember', (c: never) => removeMember(c, 'm1'), 'update', MEMBER_NOT_REMOVED_TEXT],
    ['updateOrganizationName', (c: never) => updateOrganizationName(c, 'o1', ' Acme '), 'update', ORG_NOT_RENAMED_TEXT],
    ['declineInvite', (c: never) => declineInvite(c, 'i1'), 'delete', INVITE_GONE_TEXT],
  ] as const;

  it.each(cases)('%s asks for the changed row back and succeeds when one changed', async (_name, run, method) => {
    const fake = fakeBackendClient();
    fake.tables.mockImplementation(() => ({ data: [{ id: 'x' }], error: null }));
    expect(await run(fake.asClient() as never)).toEqual({ ok: true });
    expect(fake.tables).toHaveBeenCalledWith(expect.objectContaining({ method, columns: 'id' }));
  });

  it.each(cases)('%s fails with a sentence when the row rules let nothing change', async (name, run, _method, text) => {
    const fake = fakeBackendClient();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.tables.mockImplementation(() => ({ data: [], error: null }));
    expect(await run(fake.asClient() as never)).toEqual({ ok: false, error: text });
    expect(logged).toHaveBeenCalledWith(`${name} failed:`, expect.anything());
    logged.mockRestore();
  });
});
