// The organisation reads and writes of the team console: the roster, the organisation's
// loads (in three projections), roles, removals and the name. They follow the rules of the
// account store's functions (organizations.ts): no client or id gives the empty answer at
// once; reads log "<name> failed:" and give []; writes report the server's message. Kept
// apart so that only the console's code, which loads after the first paint, carries them.
import type { BackendClient } from './client';
import { write, writeRows, type OrgRole, type RosterRow, type WriteResult } from './organizations';

export const MEMBER_NOT_REMOVED_TEXT = 'Nobody was removed: that person is no longer on the team, or you may not remove them.';
export const ORG_NOT_RENAMED_TEXT = "The name was not changed: only the organization's owner and admins can rename it.";

export type { OrgRole, RosterRow, WriteResult };

/** The roles the console can give, in the order it offers them; "owner" is never offered. */
export const ROLE_OPTIONS: ReadonlyArray<{ value: Exclude<OrgRole, 'owner'>; label: string; description: string }> = Object.freeze([
  { value: 'dispatcher', label: 'Dispatcher', description: 'Captures loads' },
  { value: 'admin', label: 'Admin', description: 'Full team console access' },
]);

const ROSTER_COLUMNS = 'id, user_id, invited_email, role, status, created_at, accepted_at, provisioned_at';
export const ANALYTICS_COLUMNS = 'user_id, captured_by_email, status, outcome, loss_reason, rate_usd, miles, call_score, created_at';
export const RECENT_COLUMNS = 'id, user_id, captured_by_email, title, status, pickup_location, delivery_location, rate, equipment_type, created_at';
export const DISPATCHER_COLUMNS =
  'id, title, status, outcome, loss_reason, loss_reason_quote, loss_note, call_score, call_checks, call_score_skipped, ' +
  'rate, rate_usd, miles, pickup_location, delivery_location, equipment_type, commodity, created_at';

/** One page of the organisation's analytics rows; the API layer caps a single answer. */
export const ORG_LOADS_PAGE = 1000;

export type OrgLoadRow = Record<string, unknown> & { user_id?: string | null; created_at?: string };

async function read<T>(name: string, run: () => PromiseLike<{ data: unknown; error: unknown }>): Promise<T[]> {
  try {
    const { data, error } = await run();
    if (error) throw error;
    return (data as T[] | null) ?? [];
  } catch (err) {
    console.error(`${name} failed:`, err);
    return [];
  }
}

export function fetchOrgMembers(client: BackendClient | null | undefined, orgId: string | null | undefined): Promise<RosterRow[]> {
  if (!client || !orgId) return Promise.resolve([]);
  return read<RosterRow>('fetchOrgMembers', () =>
    client
      .from('organization_members')
      .select(ROSTER_COLUMNS)
      .eq('org_id', orgId)
      .neq('status', 'removed')
      .order('created_at', { ascending: true }),
  );
}

/**
 * Every load of the organisation, read page by page in a fixed order, so the figures are
 * never computed from a silently cut list. A load saved between two page reads shifts the
 * newest-first pages, so a row read twice is kept once. A page that fails gives the empty
 * answer as a whole: part of the loads would be wrong figures.
 */
export async function fetchOrgLoads(client: BackendClient | null | undefined, orgId: string | null | undefined): Promise<OrgLoadRow[]> {
  if (!client || !orgId) return [];
  const rows: OrgLoadRow[] = [];
  const seen = new Set<unknown>();
  try {
    for (let from = 0; ; from += ORG_LOADS_PAGE) {
      const { data, error } = await client
        .from('loads')
        .select(`id, ${ANALYTICS_COLUMNS}`)
        .eq('org_id', orgId)
        .order('created_at', { ascending: false })
        .order('id', { ascending: true })
        .range(from, from + ORG_LOADS_PAGE - 1);
      if (error) throw error;
      const page = (data as OrgLoadRow[] | null) ?? [];
      for (const row of page) {
        if (row.id != null) {
          if (seen.has(row.id)) continue;
          seen.add(row.id);
        }
        rows.push(row);
      }
      if (page.length < ORG_LOADS_PAGE) return rows;
    }
  } catch (err) {
    console.error('fetchOrgLoads failed:', err);
    return [];
  }
}

export function fetchOrgRecentLoads(
  client: BackendClient | null | undefined,
  orgId: string | null | undefined,
  limit = 40,
): Promise<OrgLoadRow[]> {
  if (!client || !orgId) return Promise.resolve([]);
  return read<OrgLoadRow>('fetchOrgRecentLoads', () =>
    client.from('loads').select(RECENT_COLUMNS).eq('org_id', orgId).order('created_at', { ascending: false }).limit(limit),
  );
}

export function fetchDispatcherLoads(
  client: BackendClient | null | undefined,
  orgId: string | null | undefined,
  userId: string | null | undefined,
  limit = 100,
): Promise<OrgLoadRow[]> {
  if (!client || !orgId || !userId) return Promise.resolve([]);
  return read<OrgLoadRow>('fetchDispatcherLoads', () =>
    client
      .from('loads')
      .select(DISPATCHER_COLUMNS)
      .eq('org_id', orgId)
      .eq('user_id', userId)
      .order('created_at', { ascending: false })
      .limit(limit),
  );
}

export function removeMember(client: BackendClient | null | undefined, memberId: string): Promise<WriteResult> {
  if (!client || !memberId) return Promise.resolve({ ok: false, error: '' });
  return writeRows(
    'removeMember',
    () => client.from('organization_members').update({ status: 'removed' }).eq('id', memberId).select('id'),
    MEMBER_NOT_REMOVED_TEXT,
  );
}

/** Roles change through the backend's checked procedure, which holds who may give what. */
export function updateMemberRole(client: BackendClient | null | undefined, memberId: string, role: OrgRole): Promise<WriteResult> {
  if (!client || !memberId) return Promise.resolve({ ok: false, error: '' });
  return write('updateMemberRole', () => client.rpc('set_member_role', { p_member_id: memberId, p_role: role }));
}

export function updateOrganizationName(
  client: BackendClient | null | undefined,
  orgId: string | null | undefined,
  name: string,
): Promise<WriteResult> {
  const trimmed = (name ?? '').trim();
  if (!trimmed) return Promise.resolve({ ok: false, error: 'Organization name is required' });
  if (!client || !orgId) return Promise.resolve({ ok: false, error: '' });
  return writeRows(
    'updateOrganizationName',
    () => client.from('organizations').update({ name: trimmed }).eq('id', orgId).select('id'),
    ORG_NOT_RENAMED_TEXT,
  );
}
