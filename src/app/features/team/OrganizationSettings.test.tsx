// A login a team's console made: other organisations' invitations show only after its
// holder confirms the address with a mailed code, through the sign-up's code entry.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBackendClient } from '../../backend/client';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient, type TableQuery } from '../../../test/fakeBackendClient';
import { OrganizationSettings } from './OrganizationSettings';

const dana = fakeUser('u-dana', 'dana@example.test');
const invite = { id: 'i-b', org_id: 'o-b', role: 'admin', created_at: '2026-01-01', organizations: { id: 'o-b', name: 'B Haulage' } };

let fake: FakeBackendClient;
// What the backend's rules let the login see: nothing until the holder has confirmed.
let confirmed: boolean;
beforeEach(() => {
  confirmed = false;
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  fake.tables.mockImplementation((q: TableQuery) =>
    q.single ? { data: null, error: null } : { data: q.table === 'organization_members' && confirmed ? [invite] : [], error: null },
  );
  fake.rpcHandler.mockImplementation((name) => {
    if (name === 'login_needs_confirmation') return { data: !confirmed, error: null };
    if (name === 'confirm_login_holder') confirmed = true;
    return { data: null, error: null };
  });
  fake.auth.verifyOtp.mockResolvedValue({ data: { session: sessionFor(dana), user: dana }, error: null } as never);
  useAccountStore.setState({ ...initialAccountData(), user: dana as never });
});
afterEach(() => {
  setBackendClient(null);
  vi.useRealTimers();
});

describe('OrganizationSettings for a login a team made', () => {
  it('offers the mailed code, and shows the invitations once the holder has confirmed the address', async () => {
    await act(() => useAccountStore.getState().refreshOrgContext());
    render(<OrganizationSettings />);
    expect(screen.queryByText('B Haulage')).toBeNull();
    expect(screen.getByText('Confirm your email')).toBeInTheDocument();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Email me a code' })));
    expect(fake.auth.signInWithOtp).toHaveBeenCalledWith({ email: 'dana@example.test', options: { shouldCreateUser: false } });
    const code = await screen.findByLabelText('Verification code', {}, { timeout: 10_000 });
    await act(async () => fireEvent.change(code, { target: { value: '12345678' } }));
    expect(fake.auth.verifyOtp).toHaveBeenCalledWith({ email: 'dana@example.test', token: '12345678', type: 'email' });
    expect(fake.rpc.mock.calls.map(([name]) => name)).toContain('confirm_login_holder');
    expect(await screen.findByText('B Haulage', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(useAccountStore.getState().addressUnconfirmed).toBe(false);
  });

  it('says nothing of confirming to a login its holder made', async () => {
    confirmed = true;
    await act(() => useAccountStore.getState().refreshOrgContext());
    render(<OrganizationSettings />);
    expect(screen.queryByText('Confirm your email')).toBeNull();
    expect(screen.getByText('B Haulage')).toBeInTheDocument();
  });
});
