import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setBackendClient } from '../../backend/client';
import { registerSignOutHook } from '../../session/signOutHooks';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../../test/fakeBackendClient';
import { DeleteAccountSection, confirmationMatches } from './DeleteAccountSection';

const ann = fakeUser('user-1', 'Ann@Example.test');
let fake: FakeBackendClient;
const undo: Array<() => void> = [];

beforeEach(() => {
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  fake.state.session = sessionFor(ann);
  useAccountStore.setState({ ...initialAccountData(), user: ann, ready: true });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  while (undo.length) undo.pop()!();
  setBackendClient(null);
  vi.restoreAllMocks();
});

it.each([
  ['DELETE', true],
  ['  DELETE ', true],
  ['delete', false],
  [' ann@example.TEST ', true],
  ['ann@example', false],
  ['', false],
])('the confirmation %j matches: %s', (typed, expected) => {
  expect(confirmationMatches(typed, 'Ann@Example.test')).toBe(expected);
});

function openAndConfirm(text: string) {
  render(<DeleteAccountSection />);
  fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
  fireEvent.change(document.getElementById('delete-account-confirm')!, { target: { value: text } });
  return screen.getByRole('button', { name: 'Delete permanently' });
}

it('deletes, clears the stored telephony login and signs out', async () => {
  fake.functionHandler.mockImplementation((name) =>
    name === 'delete-account' ? { data: { outcome: 'deleted' }, error: null } : { data: {}, error: null },
  );
  const clear = vi.fn().mockRejectedValue(new Error('no keyring'));
  undo.push(registerSignOutHook('clearStoredCredentials', clear));
  const button = openAndConfirm('delete');
  expect(button).toBeDisabled();
  fireEvent.change(document.getElementById('delete-account-confirm')!, { target: { value: 'DELETE' } });
  expect(screen.getByText(/Ann@Example.test/)).toBeInTheDocument();
  await act(async () => {
    fireEvent.click(button);
  });
  await vi.waitFor(() => expect(useAccountStore.getState().user).toBeNull());
  expect(fake.functions.invoke).toHaveBeenCalledWith('delete-account', { body: { confirm: 'DELETE' } });
  expect(clear).toHaveBeenCalledWith('user-1');
  expect(useAccountStore.getState().endedReason).toBeNull();
});

it('shows the failure as it is and stays signed in', async () => {
  fake.functionHandler.mockReturnValue({ data: { error: 'Transfer your organization first.' }, error: null });
  const button = openAndConfirm('DELETE');
  await act(async () => {
    fireEvent.click(button);
  });
  expect(await screen.findByRole('alert')).toHaveTextContent('Transfer your organization first.');
  expect(useAccountStore.getState().user).toBe(ann);
  expect(screen.getByRole('button', { name: 'Delete permanently' })).toBeEnabled();
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Delete permanently' })).not.toBeInTheDocument();
});
