import { AuthApiError, AuthRetryableFetchError, AuthSessionMissingError } from '@supabase/auth-js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBackendClient } from '../backend/client';
import {
  deferred,
  fakeBackendClient,
  fakeUser,
  sessionFor,
  type FakeBackendClient,
  type TableQuery,
} from '../../test/fakeBackendClient';
import {
  ACCOUNT_EXISTS_TEXT,
  RESET_EXPIRED_TEXT,
  SERVICE_UNREACHABLE_TEXT,
  initialAccountData,
  isOrgAdmin,
  useAccountStore,
} from './accountStore';

const MARKER = 'sb-auth-token';
const ann = fakeUser('user-1', 'Ann@Example.test');
const membershipRow = {
  id: 'm1',
  org_id: 'o1',
  role: 'dispatcher',
  status: 'active',
  organizations: { id: 'o1', name: 'Acme', owner_user_id: 'boss' },
};

let fake: FakeBackendClient;
const store = () => useAccountStore.getState();

function authError(code: string, message: string, status = 400) {
  return new AuthApiError(message, status, code);
}

beforeEach(() => {
  localStorage.clear();
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  useAccountStore.setState(initialAccountData());
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  setBackendClient(null);
  vi.restoreAllMocks();
});

describe('restoreSession', () => {
  it('signs out a stored session left without the marker, and gives no reason', async () => {
    fake.state.session = sessionFor(ann);
    expect(await store().restoreSession()).toBe('signedOut');
    expect(fake.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
    expect(fake.rpc).not.toHaveBeenCalled();
    expect(store()).toMatchObject({ user: null, endedReason: null });
  });

  it('removes the marker when the client has no session (an expired token offline)', async () => {
    localStorage.setItem(MARKER, '1');
    expect(await store().restoreSession()).toBe('signedOut');
    expect(localStorage.getItem(MARKER)).toBeNull();
  });

  it.each(['replaced', 'ended'] as const)('does not enter a session the server reports %s, and keeps the reason', async (status) => {
    localStorage.setItem(MARKER, '1');
    fake.state.session = sessionFor(ann);
    fake.rpcHandler.mockReturnValue({ data: status, error: null });
    expect(await store().restoreSession()).toBe('signedOut');
    expect(fake.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
    expect(localStorage.getItem(MARKER)).toBeNull();
    expect(store()).toMatchObject({ user: null, ready: false, endedReason: status });
  });

  it('enters the session when its status cannot be read', async () => {
    localStorage.setItem(MARKER, '1');
    fake.state.session = sessionFor(ann);
    fake.rpcHandler.mockReturnValue({ data: null, error: { code: 'XX000', message: 'down' } });
    fake.tables.mockReturnValue({ data: membershipRow, error: null });
    expect(await store().restoreSession()).toBe('entered');
    expect(store()).toMatchObject({ user: ann, ready: true, membership: membershipRow });
    expect(fake.auth.signOut).not.toHaveBeenCalled();
  });
});

describe('signIn and signUp', () => {
  it('enters a session: marker written, reason cleared, organisation read, ready', async () => {
    useAccountStore.setState({ endedReason: 'replaced' });
    fake.auth.signInWithPassword.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    expect(await store().signIn('ann@example.test', 'secret1')).toEqual({ ok: true });
    expect(localStorage.getItem(MARKER)).not.toBeNull();
    expect(store()).toMatchObject({ user: ann, endedReason: null, ready: true });
  });

  it('mails a new code for an unconfirmed address and asks for it', async () => {
    fake.auth.signInWithPassword.mockResolvedValue({
      data: { session: null, user: null },
      error: authError('email_not_confirmed', 'Email not confirmed'),
    });
    expect(await store().signIn('ann@example.test', 'secret1')).toEqual({ ok: false, needsCode: true });
    expect(fake.auth.resend).toHaveBeenCalledWith({ type: 'signup', email: 'ann@example.test' });
  });

  it('shows the resend\'s error when the new code cannot be sent', async () => {
    fake.auth.signInWithPassword.mockResolvedValue({
      data: { session: null, user: null },
      error: authError('email_not_confirmed', 'Email not confirmed'),
    });
    fake.auth.resend.mockResolvedValue({ data: null, error: authError('over_email_send_rate_limit', 'Wait a minute first.', 429) });
    expect(await store().signIn('ann@example.test', 'secret1')).toEqual({ ok: false, error: 'Wait a minute first.' });
  });

  it.each([
    ['an error', { data: { session: null, user: null }, error: authError('invalid_credentials', 'Invalid login credentials') }, { ok: false, error: 'Invalid login credentials' }],
    ['no answer at all', { data: { session: null, user: null }, error: new AuthRetryableFetchError('Failed to fetch', 0) }, { ok: false, error: SERVICE_UNREACHABLE_TEXT }],
    ['a gateway failure', { data: { session: null, user: null }, error: new AuthRetryableFetchError('{}', 503) }, { ok: false, error: SERVICE_UNREACHABLE_TEXT }],
    ['neither session nor error', { data: { session: null, user: null }, error: null }, { ok: false, error: 'Authentication failed' }],
  ])('signIn with %s', async (_what, answer, expected) => {
    fake.auth.signInWithPassword.mockResolvedValue(answer as never);
    expect(await store().signIn('a@b.test', 'secret1')).toEqual(expected);
    expect(store().user).toBeNull();
  });

  it.each([
    ['a user without identities (the address is taken)', { session: null, user: { ...ann, identities: [] } }, { ok: false, error: ACCOUNT_EXISTS_TEXT }],
    ['a user waiting for the code', { session: null, user: ann }, { ok: false, needsCode: true }],
    ['a session', { session: sessionFor(ann), user: ann }, { ok: true }],
  ])('signUp answered with %s', async (_what, data, expected) => {
    fake.auth.signUp.mockResolvedValue({ data, error: null } as never);
    expect(await store().signUp('ann@example.test', 'secret1')).toEqual(expected);
    expect(fake.auth.signUp).toHaveBeenCalledWith({ email: 'ann@example.test', password: 'secret1', options: { data: {} } });
  });
});

describe('codes and the password reset', () => {
  it('enters the session of a verified e-mail code', async () => {
    fake.auth.verifyOtp.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    expect(await store().verifyEmailCode('ann@example.test', '12345678')).toEqual({ ok: true });
    expect(fake.auth.verifyOtp).toHaveBeenCalledWith({ email: 'ann@example.test', token: '12345678', type: 'email' });
    expect(store().ready).toBe(true);
  });

  it('does not enter the recovery session of a verified reset code', async () => {
    fake.auth.verifyOtp.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    expect(await store().verifyResetCode('ann@example.test', '12345678')).toEqual({ ok: true });
    expect(fake.auth.verifyOtp).toHaveBeenCalledWith({ email: 'ann@example.test', token: '12345678', type: 'recovery' });
    expect(store().user).toBeNull();
    expect(localStorage.getItem(MARKER)).toBeNull();
  });

  it('counts the same password again as changed and enters the session', async () => {
    fake.state.session = sessionFor(ann);
    fake.auth.updateUser.mockResolvedValue({
      data: { user: null },
      error: authError('same_password', 'New password should be different from the old password.', 422),
    });
    expect(await store().setNewPassword('secret1')).toEqual({ ok: true });
    expect(store().user).toEqual(ann);
  });

  it.each([
    ['the client reports no session', new AuthSessionMissingError()],
    ['the code is session_expired', authError('session_expired', 'Session expired', 403)],
    ['the status is 401', authError('bad_jwt', 'invalid JWT', 401)],
  ])('gives "reset expired" and signs out locally when %s', async (_what, error) => {
    fake.auth.updateUser.mockResolvedValue({ data: { user: null }, error } as never);
    expect(await store().setNewPassword('secret2')).toEqual({ ok: false, error: RESET_EXPIRED_TEXT, resetExpired: true });
    expect(fake.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
  });

  it('passes any other error on and keeps the recovery session', async () => {
    fake.state.session = sessionFor(ann);
    fake.auth.updateUser.mockResolvedValue({ data: { user: null }, error: authError('weak_password', 'Password is too weak', 422) });
    expect(await store().setNewPassword('secret2')).toEqual({ ok: false, error: 'Password is too weak' });
    expect(fake.auth.signOut).not.toHaveBeenCalled();
  });

  it('gives "reset expired" when the session is gone after the change', async () => {
    expect(await store().setNewPassword('secret2')).toMatchObject({ resetExpired: true });
  });
});

describe('signOut', () => {
  it('clears the account but keeps the sample-data switch and the last reason', async () => {
    localStorage.setItem(MARKER, '1');
    useAccountStore.setState({ user: ann, ready: true, demoMode: true, endedReason: 'replaced', invites: [{} as never] });
    await store().signOut();
    expect(store()).toMatchObject({ user: null, ready: false, invites: [], demoMode: true, endedReason: 'replaced' });
    expect(localStorage.getItem(MARKER)).toBeNull();
  });

  it('still removes the marker and clears the account when the client throws', async () => {
    localStorage.setItem(MARKER, '1');
    useAccountStore.setState({ user: ann, ready: true });
    fake.auth.signOut.mockRejectedValue(new Error('network down'));
    await store().signOut();
    expect(store().user).toBeNull();
    expect(localStorage.getItem(MARKER)).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Sign out error:', expect.any(Error));
  });
});

describe('refreshOrgContext', () => {
  it('reads invitations for the trimmed, lower-cased address only without a membership', async () => {
    useAccountStore.setState({ user: { id: 'user-1', email: ' Ann@Example.test ' } });
    const invite = { id: 'i1', org_id: 'o2', role: 'dispatcher', created_at: '', organizations: { id: 'o2', name: 'B' } };
    fake.tables.mockImplementation((q: TableQuery) =>
      q.single ? { data: null, error: null } : { data: [invite], error: null },
    );
    await store().refreshOrgContext();
    const inviteRead = fake.tables.mock.calls.map(([q]) => q).find((q) => !q.single)!;
    expect(inviteRead.filters).toEqual({ invited_email: 'ann@example.test', status: 'invited' });
    expect(store().invites).toEqual([invite]);

    fake.tables.mockClear();
    fake.tables.mockReturnValue({ data: membershipRow, error: null });
    await store().refreshOrgContext();
    expect(fake.tables).toHaveBeenCalledTimes(1);
    expect(store()).toMatchObject({ membership: membershipRow, invites: [] });
  });

  it('drops what it read when the user signed out in between', async () => {
    useAccountStore.setState({ user: ann });
    const answer = deferred<{ data: unknown; error: null }>();
    fake.tables.mockReturnValue(answer.promise);
    const refresh = store().refreshOrgContext();
    await store().signOut();
    answer.resolve({ data: membershipRow, error: null });
    await refresh;
    expect(store()).toMatchObject({ user: null, membership: null, invites: [] });
  });

  it('drops what it read for a user who was replaced by another', async () => {
    useAccountStore.setState({ user: ann });
    const answer = deferred<{ data: unknown; error: null }>();
    fake.tables.mockReturnValueOnce(answer.promise);
    const refresh = store().refreshOrgContext();
    useAccountStore.setState({ user: fakeUser('user-2', 'bob@example.test') });
    answer.resolve({ data: membershipRow, error: null });
    await refresh;
    expect(store().membership).toBeNull();
  });
});

describe('organisation operations', () => {
  beforeEach(() => {
    useAccountStore.setState({ user: ann });
  });

  it.each([
    ['createOrg with a server error', () => store().createOrg('Acme'), 'create_organization', { message: 'Name taken' }, 'Name taken'],
    ['accepting without a message', () => store().respondToInvite('i1', true), 'accept_invite', { message: '' }, 'Could not accept the invitation'],
  ])('%s', async (_what, run, rpcName, error, expected) => {
    fake.rpcHandler.mockImplementation((name) => (name === rpcName ? { data: null, error } : { data: null, error: null }));
    expect(await run()).toEqual({ ok: false, error: expected });
  });

  it('refuses to leave without a membership and refreshes after leaving', async () => {
    expect(await store().leaveOrg()).toEqual({ ok: false, error: 'Not a member of an organization' });
    useAccountStore.setState({ membership: membershipRow as never });
    fake.rpcHandler.mockReturnValue({ data: null, error: null });
    expect(await store().leaveOrg()).toEqual({ ok: true });
    expect(fake.rpc).toHaveBeenCalledWith('leave_organization', {});
    expect(store().membership).toBeNull();
  });

  it('declines by deleting the invitation row, and a delete that reaches no row is a failure', async () => {
    fake.tables.mockImplementation((q: TableQuery) => ({ data: q.method === 'delete' ? [{ id: 'i9' }] : [], error: null }));
    expect(await store().respondToInvite('i9', false)).toEqual({ ok: true });
    expect(fake.tables).toHaveBeenCalledWith(
      expect.objectContaining({ table: 'organization_members', method: 'delete', filters: { id: 'i9' } }),
    );
    fake.tables.mockImplementation(() => ({ data: [], error: null }));
    expect(await store().respondToInvite('i9', false)).toEqual({ ok: false, error: 'That invitation is no longer open.' });
  });

  it('stores the sample-data switch', () => {
    store().setDemoMode(true);
    expect(localStorage.getItem('rozeviz.demoData')).toBe('1');
    expect(initialAccountData().demoMode).toBe(true);
    store().setDemoMode(false);
    expect(initialAccountData().demoMode).toBe(false);
  });

  it('knows owners and admins', () => {
    expect([null, { role: 'dispatcher' }, { role: 'admin' }, { role: 'owner' }].map((m) => isOrgAdmin(m as never))).toEqual([
      false,
      false,
      true,
      true,
    ]);
  });
});
