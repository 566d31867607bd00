// The organisation data the account store reads and writes. Each function takes the
// client first; without a client or a required argument it gives the empty answer at
// once. Reads log "<name> failed:" and give none or []; writes report the server's
// message in their result.
import type { BackendClient } from './client';

export type OrgRole = 'owner' | 'admin' | 'dispatcher';
export type MemberStatus = 'invited' | 'active' | 'removed';

export interface Organization {
  id: string;
  name: string;
  owner_user_id: string | null;
}

/** The signed-in user's active row, with its organisation. */
export interface Membership {
  id: string;
  org_id: string;
  role: OrgRole;
  status: MemberStatus;
  organizations: Organization | null;
}

/** A pending invitation for the user's address. */
export interface Invitation {
  id: string;
  org_id: string;
  role: OrgRole;
  created_at: string;
  organizations: Pick<Organization, 'id' | 'name'> | null;
}

/** One row of the organisation's roster, as the team console reads it. */
export interface RosterRow {
  id: string;
  user_id: string | null;
  invited_email: string | null;
  role: OrgRole;
  status: MemberStatus;
  created_at: string;
  accepted_at: string | null;
  provisioned_at: string | null;
}

export type WriteResult = { ok: true } | { ok: false; error: string };

function messageOf(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

export async function fetchMyMembership(
  client: BackendClient | null | undefined,
  userId: string | null | undefined,
): Promise<Membership | null> {
  if (!client || !userId) return null;
  try {
    const { data, error } = await client
      .from('organization_members')
      .select('id, org_id, role, status, organizations(id, name, owner_user_id)')
      .eq('user_id', userId)
      .eq('status', 'active')
      .maybeSingle();
    if (error) throw error;
    return (data as unknown as Membership | null) ?? null;
  } catch (err) {
    console.error('fetchMyMembership failed:', err);
    return null;
  }
}

export async function fetchMyInvites(
  client: BackendClient | null | undefined,
  email: string | null | undefined,
): Promise<Invitation[]> {
  const address = email?.trim().toLowerCase();
  if (!client || !address) return [];
  try {
    const { data, error } = await client
      .from('organization_members')
      .select('id, org_id, role, created_at, organizations(id, name)')
      .eq('invited_email', address)
      .eq('status', 'invited');
    if (error) throw error;
    return (data as unknown as Invitation[] | null) ?? [];
  } catch (err) {
    console.error('fetchMyInvites failed:', err);
    return [];
  }
}

/**
 * Whether the signed-in login was made by an organisation's console and its holder has not
 * confirmed the address yet (false on any failure: the offer to confirm is then not shown).
 */
export async function fetchLoginNeedsConfirmation(client: BackendClient | null | undefined): Promise<boolean> {
  if (!client) return false;
  try {
    const { data, error } = await client.rpc('login_needs_confirmation');
    if (error) throw error;
    return data === true;
  } catch (err) {
    console.error('fetchLoginNeedsConfirmation failed:', err);
    return false;
  }
}

/** Records that the holder confirmed the address; the session must come from a mailed code. */
export async function confirmLoginHolder(client: BackendClient | null | undefined): Promise<void> {
  if (!client) return;
  try {
    const { error } = await client.rpc('confirm_login_holder');
    if (error) throw error;
  } catch (err) {
    console.error('confirmLoginHolder failed:', err);
  }
}

export async function createOrganization(
  client: BackendClient | null | undefined,
  name: string,
): Promise<{ organization?: Organization; error?: string }> {
  const trimmed = (name ?? '').trim();
  if (!trimmed) return { error: 'Organization name is required' };
  if (!client) return {};
  try {
    const { data, error } = await client.rpc('create_organization', { p_name: trimmed });
    if (error) throw error;
    return { organization: data as Organization };
  } catch (err) {
    console.error('createOrganization failed:', err);
    return { error: messageOf(err) };
  }
}

export async function write(name: string, run: () => PromiseLike<{ error: unknown }>): Promise<WriteResult> {
  try {
    const { error } = await run();
    if (error) throw error;
    return { ok: true };
  } catch (err) {
    console.error(`${name} failed:`, err);
    return { ok: false, error: messageOf(err) };
  }
}

/**
 * A write that must change a row: the changed rows are asked back, and when the row rules
 * let nothing change (the row is gone, or the caller may not touch it) the answer is a
 * failure with `unchanged` as its sentence, not a success.
 */
export async function writeRows(
  name: string,
  run: () => PromiseLike<{ data: unknown; error: unknown }>,
  unchanged: string,
): Promise<WriteResult> {
  try {
    const { data, error } = await run();
    if (error) throw error;
    if (!Array.isArray(data) || data.length === 0) {
      console.error(`${name} failed:`, 'no row was changed');
      return { ok: false, error: unchanged };
    }
    return { ok: true };
  } catch (err) {
    console.error(`${name} failed:`, err);
    return { ok: false, error: messageOf(err) };
  }
}

export const INVITE_GONE_TEXT = 'That invitation is no longer open.';

export function acceptInvite(client: BackendClient | null | undefined, inviteId: string): Promise<WriteResult> {
  if (!client || !inviteId) return Promise.resolve({ ok: false, error: '' });
  return write('acceptInvite', () => client.rpc('accept_invite', { p_invite_id: inviteId }));
}

export function declineInvite(client: BackendClient | null | undefined, inviteId: string): Promise<WriteResult> {
  if (!client || !inviteId) return Promise.resolve({ ok: false, error: '' });
  return writeRows('declineInvite', () => client.from('organization_members').delete().eq('id', inviteId).select('id'), INVITE_GONE_TEXT);
}

export function leaveOrganization(client: BackendClient | null | undefined): Promise<WriteResult> {
  if (!client) return Promise.resolve({ ok: false, error: '' });
  return write('leaveOrganization', () => client.rpc('leave_organization', {}));
}
