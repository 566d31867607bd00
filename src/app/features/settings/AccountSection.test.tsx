import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../../test/fakeBackendClient';
import { setBackendClient } from '../../backend/client';
import type { Membership } from '../../backend/organizations';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { AccountSection, ChangePasswordCard, passwordProblem } from './AccountSection';

let fake: FakeBackendClient;

beforeEach(() => {
  fake = fakeBackendClient();
  fake.state.session = sessionFor(fakeUser('u1', 'ann@example.test'));
  setBackendClient(fake.asClient());
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
});
afterEach(() => {
  setBackendClient(null);
});

const newPassword = () => screen.getByLabelText('New password') as HTMLInputElement;
const confirmation = () => screen.getByLabelText('Confirm new password') as HTMLInputElement;
const submit = () => fireEvent.click(screen.getByRole('button', { name: 'Update password' }));
function typePasswords(password: string, again: string) {
  fireEvent.change(newPassword(), { target: { value: password } });
  fireEvent.change(confirmation(), { target: { value: again } });
}

describe('changing the password', () => {
  it.each([
    ['', '', 'Password must be at least 6 characters'],
    ['abcde', 'abcde', 'Password must be at least 6 characters'],
    ['abcdef', 'abcdeg', "Those two passwords don't match"],
    ['abcdef', 'abcdef', null],
    // Spaces count: a password is what was typed.
    ['      ', '      ', null],
  ])('%j and %j: %s', (password, again, problem) => {
    expect(passwordProblem(password, again)).toBe(problem);
  });

  it('says what is wrong without sending anything, and keeps what was typed', () => {
    render(<ChangePasswordCard />);
    typePasswords('abcdef', 'abcdeg');
    submit();
    expect(screen.getByRole('alert')).toHaveTextContent("Those two passwords don't match");
    expect(fake.auth.updateUser).not.toHaveBeenCalled();
    expect(newPassword().value).toBe('abcdef');
  });

  it('sets the new password, empties both fields and says so', async () => {
    render(<ChangePasswordCard />);
    typePasswords('correct horse', 'correct horse');
    submit();
    expect(await screen.findByRole('status')).toHaveTextContent('Password updated.');
    expect(fake.auth.updateUser).toHaveBeenCalledExactlyOnceWith({ password: 'correct horse' });
    expect(newPassword().value).toBe('');
    expect(confirmation().value).toBe('');
  });

  it.each([
    ['the service says why', { message: 'New password should be different from the old password.' }, 'New password should be different from the old password.'],
    ['the service gives no reason', { message: '' }, 'Could not update your password'],
  ])('shows the failure when %s, leaving the fields as typed', async (_what, error, shown) => {
    fake.auth.updateUser.mockResolvedValueOnce({ data: null, error } as never);
    render(<ChangePasswordCard />);
    typePasswords('abcdef', 'abcdef');
    submit();
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(newPassword().value).toBe('abcdef');
  });

  it('sends once while a change is on its way, and clears the old message on the next submit', async () => {
    const answer = deferred<{ data: unknown; error: unknown }>();
    fake.auth.updateUser.mockReturnValueOnce(answer.promise as never);
    render(<ChangePasswordCard />);
    typePasswords('abc', 'abc');
    submit();
    expect(screen.getByRole('alert')).toBeInTheDocument();
    typePasswords('abcdef', 'abcdef');
    submit();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Update password' })).toBeDisabled();
    submit();
    await act(async () => answer.resolve({ data: {}, error: null }));
    expect(fake.auth.updateUser).toHaveBeenCalledOnce();
    expect(screen.getByRole('status')).toHaveTextContent('Password updated.');
  });
});

describe('who is signed in', () => {
  it.each([
    ['a personal account', null, 'Personal account'],
    ['an organisation member', { role: 'admin', organizations: { name: 'Acme Freight' } }, 'Acme Freight · Admin'],
    ['a member of an organisation without a name', { role: 'dispatcher', organizations: null }, 'Organization · Dispatcher'],
  ])('names %s', (_what, membership, line) => {
    useAccountStore.setState({ membership: membership as Membership | null });
    render(<AccountSection />);
    expect(screen.getByTestId('account-email')).toHaveTextContent('ann@example.test');
    expect(screen.getByText(line)).toBeInTheDocument();
  });

  it('signs out of this computer with Logout', async () => {
    render(<AccountSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    await vi.waitFor(() => expect(useAccountStore.getState().user).toBeNull());
    expect(fake.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
  });
});
