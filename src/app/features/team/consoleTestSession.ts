// The page tests' signed-in owner or admin in the console, over a fake backend client.
import { afterEach, beforeEach, vi } from 'vitest';
import { setBackendClient } from '../../backend/client';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { initialUiData, useUiStore } from '../../stores/uiStore';
import { fakeBackendClient, fakeUser, type FakeBackendClient } from '../../../test/fakeBackendClient';
import { resetSampleOrganization } from './sampleOrg';
import { initialTeamConsoleData, useTeamConsoleStore } from './teamConsoleStore';

export const membershipAs = (role: string, orgName = 'Acme') => ({
  id: 'm-me',
  org_id: 'o1',
  role,
  status: 'active',
  organizations: { id: 'o1', name: orgName, owner_user_id: 'boss' },
});

/** Sets up each test with a fresh fake client and the console shown; answers the client of the running test. */
export function consoleTestSession(options: { role: string; orgName?: string; demoMode: boolean }): () => FakeBackendClient {
  let fake: FakeBackendClient;
  beforeEach(() => {
    fake = fakeBackendClient();
    setBackendClient(fake.asClient());
    useAccountStore.setState({
      ...initialAccountData(),
      user: fakeUser('me', 'me@acme.test'),
      membership: membershipAs(options.role, options.orgName) as never,
      demoMode: options.demoMode,
    });
    useUiStore.setState({ ...initialUiData(), appMode: 'admin' });
    useTeamConsoleStore.setState(initialTeamConsoleData());
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    setBackendClient(null);
    resetSampleOrganization();
    vi.restoreAllMocks();
  });
  return () => fake;
}
