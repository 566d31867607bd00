import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBackendClient } from '../backend/client';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { deferred, fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../test/fakeBackendClient';
import { beginVoluntarySignOut, checkSession, endSession, isSigningOut, signOutOfApp, startSessionWatch } from './session';
import { registerSignOutHook } from './signOutHooks';

const ann = fakeUser('user-1', 'ann@example.test');
const bob = fakeUser('user-2', 'bob@example.test');
const adminMembership = { id: 'm1', org_id: 'o1', role: 'owner', status: 'active', organizations: null } as const;

let fake: FakeBackendClient;
let shell: FakeShell;
const unregister: Array<() => void> = [];
const account = () => useAccountStore.getState();

function signedIn(user = ann) {
  fake.state.session = sessionFor(user);
  useAccountStore.setState({ user, ready: true });
}

beforeEach(() => {
  localStorage.clear();
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  shell = installFakeShell();
  useAccountStore.setState(initialAccountData());
  useUiStore.setState(initialUiData());
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  // Let anything still running finish before the next test's stores are set up.
  await signOutOfApp();
  while (unregister.length) unregister.pop()!();
  removeFakeShell();
  setBackendClient(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('signOutOfApp', () => {
  it('runs once for two requests at once, and says so while it runs', async () => {
    signedIn();
    const release = vi.fn(async () => {});
    unregister.push(registerSignOutHook('releaseCapture', release));
    const first = signOutOfApp();
    const second = signOutOfApp();
    expect(second).toBe(first);
    expect(isSigningOut()).toBe(true);
    await first;
    expect(isSigningOut()).toBe(false);
    expect(release).toHaveBeenCalledTimes(1);
    expect(fake.auth.signOut).toHaveBeenCalledTimes(1);
    expect(account().user).toBeNull();
  });

  it('finishes every local step when the capture release and the backend sign-out both fail', async () => {
    signedIn();
    localStorage.setItem('sb-auth-token', '1');
    useAccountStore.setState({ membership: adminMembership as never });
    useUiStore.getState().setAppMode('admin');
    useUiStore.getState().setAdminSection('team');
    const reset = vi.fn();
    unregister.push(registerSignOutHook('releaseCapture', () => Promise.reject(new Error('device gone'))));
    unregister.push(registerSignOutHook('resetTeamConsole', reset));
    fake.auth.signOut.mockRejectedValue(new Error('offline'));

    await signOutOfApp();

    expect(console.error).toHaveBeenCalledWith('Releasing the capture before sign-out failed:', expect.any(Error));
    expect(account()).toMatchObject({ user: null, membership: null, ready: false });
    expect(localStorage.getItem('sb-auth-token')).toBeNull();
    expect(reset).toHaveBeenCalledTimes(1);
    expect(useUiStore.getState()).toMatchObject({ appMode: 'capture', adminSection: 'overview' });
  });

  it('takes every notice down, also one raised while the capture was released', async () => {
    signedIn();
    useUiStore.getState().showNotice({ kind: 'error', id: 'capture', message: 'Recording stopped.' });
    unregister.push(
      registerSignOutHook('releaseCapture', async () => {
        useUiStore.getState().showNotice({ kind: 'error', id: 'save', message: "Couldn't save." });
      }),
    );
    await signOutOfApp();
    expect(useUiStore.getState().notice).toBeNull();
  });

  it('answers an open outcome question "pending" and closes the open dialog', async () => {
    signedIn();
    useUiStore.getState().openModalByName('settings');
    const answer = useUiStore.getState().askLoadOutcome('Dallas → Tulsa');
    await signOutOfApp();
    await expect(answer).resolves.toBe('pending');
    expect(useUiStore.getState()).toMatchObject({ openModal: null, outcomePrompt: null });
  });
});

describe('checkSession', () => {
  it('ends a replaced session and keeps the reason', async () => {
    signedIn();
    fake.rpcHandler.mockReturnValue({ data: 'replaced', error: null });
    await checkSession();
    expect(account()).toMatchObject({ user: null, endedReason: 'replaced' });
  });

  it('changes nothing when the status cannot be read', async () => {
    signedIn();
    fake.rpcHandler.mockReturnValue({ data: null, error: { code: 'XX000', message: 'down' } });
    await checkSession();
    expect(account().user).toBe(ann);
  });

  it('ignores an "ended" that arrives after another user signed in', async () => {
    signedIn(ann);
    const status = deferred<{ data: unknown; error: null }>();
    fake.rpcHandler.mockReturnValue(status.promise);
    const check = checkSession();
    await signOutOfApp();
    signedIn(bob);
    status.resolve({ data: 'ended', error: null });
    await check;
    expect(account()).toMatchObject({ user: bob, endedReason: null });
  });

  it('shares a running check instead of asking twice', async () => {
    signedIn();
    const status = deferred<{ data: unknown; error: null }>();
    fake.rpcHandler.mockReturnValue(status.promise);
    const first = checkSession();
    expect(checkSession()).toBe(first);
    status.resolve({ data: 'active', error: null });
    await first;
    expect(fake.rpc).toHaveBeenCalledTimes(1);
  });

  it('keeps quiet about an end that lands while the user is signing out', async () => {
    signedIn();
    const release = deferred<void>();
    unregister.push(registerSignOutHook('releaseCapture', () => release.promise));
    fake.rpcHandler.mockReturnValue({ data: 'ended', error: null });
    const leaving = signOutOfApp();
    const check = checkSession();
    await vi.waitFor(() => expect(fake.rpc).toHaveBeenCalled());
    await Promise.resolve();
    release.resolve();
    await Promise.all([leaving, check]);
    expect(account()).toMatchObject({ user: null, endedReason: null });
  });

  it('keeps quiet about an end that lands while the account is being deleted', async () => {
    signedIn();
    const done = beginVoluntarySignOut();
    fake.rpcHandler.mockReturnValue({ data: 'ended', error: null });
    await checkSession();
    expect(account()).toMatchObject({ user: ann, endedReason: null });
    await signOutOfApp();
    done();
    expect(account().endedReason).toBeNull();
  });
});

describe('startSessionWatch', () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    stop = undefined;
  });

  it('checks every 30 s and when the window gains focus', async () => {
    vi.useFakeTimers();
    signedIn();
    stop = startSessionWatch();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(fake.rpc).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.rpc).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.rpc).toHaveBeenCalledTimes(2);
    stop();
    stop = undefined;
    await vi.advanceTimersByTimeAsync(60_000);
    window.dispatchEvent(new Event('focus'));
    expect(fake.rpc).toHaveBeenCalledTimes(2);
  });

  it('checks on "session:check" from the widget only', async () => {
    signedIn();
    stop = startSessionWatch();
    await vi.waitFor(() => expect(shell.listenerCount('session:check')).toBe(1));
    shell.deliver('session:check', null, 'main');
    shell.deliver('session:check', null, '');
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.rpc).not.toHaveBeenCalled();
    shell.deliver('session:check', null, 'widget');
    await vi.waitFor(() => expect(fake.rpc).toHaveBeenCalledTimes(1));
    stop();
    stop = undefined;
    await vi.waitFor(() => expect(shell.listenerCount('session:check')).toBe(0));
  });

  it('removes an event listener whose registration settles after the stop', async () => {
    const releaseRegistrations = shell.holdRegistrations();
    stop = startSessionWatch();
    stop();
    stop = undefined;
    releaseRegistrations();
    await vi.waitFor(() => expect(shell.listenerCount('session:check')).toBe(0));
  });

  it('ends the session as "ended" when the client drops it, but not during a sign-out', async () => {
    signedIn();
    stop = startSessionWatch();
    const leaving = signOutOfApp();
    fake.emitAuth('SIGNED_OUT');
    await leaving;
    await new Promise((r) => setTimeout(r, 0));
    expect(account().endedReason).toBeNull();

    signedIn();
    fake.emitAuth('SIGNED_OUT');
    expect(account().user).toBe(ann);
    await vi.waitFor(() => expect(account()).toMatchObject({ user: null, endedReason: 'ended' }));
  });

  it('tells the other windows when a session ends and when one starts', async () => {
    stop = startSessionWatch();
    localStorage.setItem('sb-auth-token', '1');
    fake.state.session = sessionFor(ann);
    fake.rpcHandler.mockReturnValue({ data: 'replaced', error: null });
    await account().restoreSession();
    expect(shell.emit).toHaveBeenCalledWith('session:ended', 'replaced');

    fake.auth.signInWithPassword.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    await account().signIn('ann@example.test', 'secret1');
    expect(shell.emit).toHaveBeenCalledWith('session:started', null);

    // The same reason again, after a new session was entered, is sent again.
    shell.emit.mockClear();
    await endSession('replaced');
    expect(shell.emit).toHaveBeenCalledWith('session:ended', 'replaced');
  });
});
