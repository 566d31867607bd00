import '../../test/pointerEvent';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../test/fakeBackendClient';
import { createFakeCaptureStore, type FakeCaptureStore } from '../../test/fakeCaptureStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { STORAGE_KEYS } from '../../core/storage';
import { setBackendClient } from '../backend/client';
import { signOutOfApp } from '../session/session';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { provideCaptureStore } from './captureSeam';
import { fillFrameSlot } from './frameSlots';
import { MainApp } from './MainApp';
import { heavyTestFile } from '../../test/time';

heavyTestFile();

const ann = fakeUser('user-1', 'ann@example.test');
const ownerRow = {
  id: 'm1',
  org_id: 'o1',
  role: 'owner',
  status: 'active',
  organizations: { id: 'o1', name: 'Acme Freight', owner_user_id: 'user-1' },
};

let fake: FakeBackendClient;
let shell: FakeShell;
let capture: FakeCaptureStore;
let restores: Array<() => void>;

beforeEach(() => {
  localStorage.clear();
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  shell = installFakeShell();
  capture = createFakeCaptureStore();
  restores = [provideCaptureStore(capture)];
  useAccountStore.setState(initialAccountData());
  useUiStore.setState(initialUiData());
});
afterEach(async () => {
  await signOutOfApp();
  restores.forEach((restore) => restore());
  removeFakeShell();
  setBackendClient(null);
  vi.restoreAllMocks();
});

function signedInBefore() {
  localStorage.setItem('sb-auth-token', '1');
  fake.state.session = sessionFor(ann);
  // Where the real client keeps it; the first screen is chosen from it.
  localStorage.setItem(STORAGE_KEYS.backendSession, JSON.stringify(fake.state.session));
}

const accountTrigger = () => screen.queryByRole('button', { name: 'Account and settings' });

describe('start-up', () => {
  it('wires the events, lists the sources and starts the session watch without waiting for the restore', async () => {
    const session = deferred<{ data: { session: unknown }; error: null }>();
    fake.auth.getSession.mockReturnValueOnce(session.promise as never);
    signedInBefore();
    render(<MainApp />);

    expect(shell.listenerCount('capture:state')).toBe(1);
    expect(shell.listenerCount('widget:request-load')).toBe(1);
    expect(shell.listenerCount('session:check')).toBe(1);
    await vi.waitFor(() => expect(fake.auth.onAuthStateChange).toHaveBeenCalled());
    await vi.waitFor(() => expect(capture.getState().loadDevices).toHaveBeenCalledOnce());
    expect(capture.getState().refreshLoadsList).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await act(async () => session.resolve({ data: { session: sessionFor(ann) }, error: null }));
    await vi.waitFor(() => expect(useAccountStore.getState().ready).toBe(true));
    expect(capture.getState().refreshLoadsList).toHaveBeenCalledOnce();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(accountTrigger()).toHaveAttribute('title', 'ann@example.test — account and settings');
  });

  it('opens the sign-in dialog when there is no session to restore, and lists no loads', async () => {
    render(<MainApp />);
    expect(await screen.findByRole('dialog', { name: 'Sign In' })).toBeInTheDocument();
    expect(capture.getState().refreshLoadsList).not.toHaveBeenCalled();
  });

  it.each([
    ['nothing stored', () => {}],
    ['a stored session without the marker', () => localStorage.setItem(STORAGE_KEYS.backendSession, '{}')],
    ['the marker without a stored session', () => localStorage.setItem(STORAGE_KEYS.signedInMarker, '1')],
  ])('paints the sign-in dialog first, before the restore has an answer, with %s', async (_what, store) => {
    store();
    fake.auth.getSession.mockReturnValueOnce(deferred<never>().promise);
    render(<MainApp />);
    expect(screen.getByRole('dialog', { name: 'Sign In' })).toBeInTheDocument();
  });

  it.each([
    ['an owner opens in the team console', null, 'admin'],
    ['an owner who last chose capture opens in capture mode', 'capture', 'capture'],
  ])('%s', async (_what, remembered, mode) => {
    restores.push(fillFrameSlot('AdminConsole', () => <h1>Team console</h1>));
    if (remembered) localStorage.setItem('rozeviz.appMode', remembered);
    fake.tables.mockImplementation((query) => ({ data: query.single ? ownerRow : [], error: null }));
    signedInBefore();
    render(<MainApp />);
    await vi.waitFor(() => expect(useUiStore.getState().appMode).toBe(mode));
    expect(screen.queryByRole('heading', { name: 'Team console' }) !== null).toBe(mode === 'admin');
    expect(accountTrigger() !== null).toBe(mode === 'capture');
  });

  it('signing in through the dialog closes it, lists the loads and chooses the screen', async () => {
    fake.auth.signInWithPassword.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null } as never);
    render(<MainApp />);
    await screen.findByRole('dialog', { name: 'Sign In' });
    fireEvent.change(document.getElementById('auth-email')!, { target: { value: 'ann@example.test' } });
    fireEvent.change(document.getElementById('auth-password')!, { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(capture.getState().refreshLoadsList).toHaveBeenCalledOnce();
    expect(useUiStore.getState().appMode).toBe('capture');
  });
});

it('brings the sign-in dialog back at once when the session ends elsewhere', async () => {
  signedInBefore();
  render(<MainApp />);
  await vi.waitFor(() => expect(useAccountStore.getState().ready).toBe(true));

  act(() => useUiStore.getState().showNotice({ kind: 'error', id: 'capture', message: 'Recording stopped.' }));
  fake.rpcHandler.mockReturnValue({ data: 'replaced', error: null });
  await act(async () => {
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(useAccountStore.getState().user).toBeNull());
  });
  expect(await screen.findByRole('dialog', { name: 'Sign In' })).toHaveTextContent(
    'You were signed out because this account was signed in on another computer.',
  );
  // The next person at this computer does not inherit it.
  expect(useUiStore.getState().notice).toBeNull();
});

it('refreshes the Telegram status for each signed-in user and resets it when nobody is', async () => {
  const telegram = { refresh: vi.fn(), reset: vi.fn() };
  restores.push(fillFrameSlot('telegramStatus', telegram));
  signedInBefore();
  render(<MainApp />);
  await vi.waitFor(() => expect(telegram.refresh).toHaveBeenCalledOnce());
  await act(async () => {
    await signOutOfApp();
  });
  expect(telegram.reset).toHaveBeenCalledTimes(2); // at mount, before the restore, and after sign-out
});

it('shows the capture status in the title bar', async () => {
  signedInBefore();
  render(<MainApp />);
  await vi.waitFor(() => expect(useAccountStore.getState().ready).toBe(true));
  expect(document.getElementById('status-badge-label')).toHaveTextContent('Ready');
  act(() => capture.setState({ status: 'listening' }));
  expect(document.getElementById('status-badge-label')).toHaveTextContent('Recording');
  expect(document.getElementById('status-badge')).toHaveClass('is-listening');
});

it('stops a page whose shell lacks the mount point, saying why', async () => {
  document.body.innerHTML = '';
  await expect(import('./main')).rejects.toThrow('#root not found — src/index.html must contain the mount point.');
});

it('shows the first-run tutorial once the account is ready in capture mode; a sign-out takes it away unmarked', async () => {
  signedInBefore();
  render(<MainApp />);
  await vi.waitFor(() => expect(document.querySelector('[data-testid="tutorial"]')).not.toBeNull());
  expect(document.querySelectorAll('.lf-tut-dot')).toHaveLength(8);
  await act(async () => {
    await signOutOfApp();
  });
  expect(document.querySelector('[data-testid="tutorial"]')).toBeNull();
  expect(localStorage.getItem('lf.tutorial-seen.v2.user-1')).toBeNull();
});
