import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { deferred, fakeUser } from '../../../test/fakeBackendClient';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { fetchStoredCredentials } from './credentials';
import { resetRingCentralStoreForTests, useRingCentralStore } from './ringCentralStore';
import { getRingCentralService, resetRingCentralServiceForTests } from './service';
import { startRingCentralWatch } from './watch';

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  resetRingCentralStoreForTests();
  resetRingCentralServiceForTests();
  shell = installFakeShell();
  useAccountStore.setState({ ...initialAccountData(), user: fakeUser('ann', 'ann@example.test') as never });
  useRingCentralStore.getState().setMode('ask');
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const credentialCalls = () =>
  shell.invoke.mock.calls
    .filter(([command]) => command.startsWith('rc_credentials_'))
    .map(([command, args]) => `${command} ${(args as { userId?: string | null }).userId}`);

describe('the telephony watch', () => {
  it('tells the native side about a new user before the settings can read its login, while the old watch still winds down', async () => {
    const teardown = deferred<void>();
    // Stopping the previous user's watch takes its time (its socket, its sign-out).
    vi.spyOn(getRingCentralService(), 'setEnabled').mockImplementation((on) => (on ? Promise.resolve() : teardown.promise));
    const stop = startRingCentralWatch();
    await vi.waitFor(() => expect(getRingCentralService().setEnabled).toHaveBeenCalledWith(false));

    useAccountStore.setState({ user: fakeUser('bea', 'bea@example.test') as never });
    // The RingCentral settings opened right after the switch read the new user's login.
    void fetchStoredCredentials('bea');
    expect(credentialCalls()).toEqual(['rc_credentials_user ann', 'rc_credentials_user bea', 'rc_credentials_get bea']);

    useAccountStore.setState({ user: null });
    expect(credentialCalls().at(-1)).toBe('rc_credentials_user null');
    teardown.resolve();
    stop();
  });
});
