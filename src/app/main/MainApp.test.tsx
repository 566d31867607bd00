import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setBackendClient } from '../backend/client';
import { signOutOfApp } from '../session/session';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../test/fakeBackendClient';
import { MainApp } from './MainApp';

const ann = fakeUser('user-1', 'ann@example.test');
let fake: FakeBackendClient;

beforeEach(() => {
  localStorage.clear();
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  useAccountStore.setState(initialAccountData());
});
afterEach(() => {
  setBackendClient(null);
});

it('opens the sign-in dialog when there is no session to restore', async () => {
  render(<MainApp />);
  expect(await screen.findByRole('dialog', { name: 'Sign In' })).toBeInTheDocument();
});

it('shows the frame once restored, and brings the dialog back when the session ends elsewhere', async () => {
  localStorage.setItem('sb-auth-token', '1');
  fake.state.session = sessionFor(ann);
  render(<MainApp />);
  await vi.waitFor(() => expect(useAccountStore.getState().ready).toBe(true));
  expect(screen.getByRole('button', { name: 'Account and settings' })).toHaveAttribute(
    'title',
    'ann@example.test — account and settings',
  );
  expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

  fake.rpcHandler.mockReturnValue({ data: 'replaced', error: null });
  await act(async () => {
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(useAccountStore.getState().user).toBeNull());
  });
  expect(await screen.findByRole('dialog', { name: 'Sign In' })).toHaveTextContent(
    'You were signed out because this account was signed in on another computer.',
  );
  await signOutOfApp();
});
