import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { CallPromptApp } from '../../callprompt/CallPromptApp';
import { guideChecklistText } from './RingCentralGuide';
import { FILL_IN_TEXT, JwtExpiryNote, RingCentralSettingsPanel, connectionBadge } from './RingCentralSettingsPanel';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { resetRingCentralStoreForTests, useRingCentralStore } from './ringCentralStore';
import { RECONNECT_NOTICE_ID, getRingCentralService, resetRingCentralServiceForTests } from './service';

const NOW = new Date('2026-03-01T12:00:00Z');
const inDays = (days: number) => new Date(NOW.getTime() + days * 86_400_000 + 60_000);

describe('the JWT expiry note', () => {
  it.each([
    [15, /^JWT valid until /],
    [14, /\(14 days left\)\. Create a new one before then and reconnect\.$/],
    [1, /\(1 day left\)/],
    [-1, /^This JWT expired on .*\. Create a new one and reconnect\.$/],
  ])('%i days ahead', (days, text) => {
    render(<JwtExpiryNote facts={{ expiresAt: inDays(days), extensionId: null }} now={NOW} />);
    expect(document.body.textContent).toMatch(text);
  });

  it('says so when the JWT never expires', () => {
    render(<JwtExpiryNote facts={{ expiresAt: null, extensionId: '1' }} />);
    expect(screen.getByText('This JWT does not expire.')).toBeTruthy();
  });
});

describe('the settings panel', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    useAccountStore.setState({ user: { id: 'u-1', email: 'd@example.test' } });
  });
  afterEach(() => {
    removeFakeShell();
    useAccountStore.setState({ user: null });
  });

  it('asks for all three values before it checks anything, and shows a store failure as text', async () => {
    shell.invoke.mockImplementation((command) =>
      command === 'rc_credentials_get' ? Promise.reject('The secure store refused the request') : Promise.resolve(null),
    );
    render(<RingCentralSettingsPanel />);
    expect(await screen.findByText('The secure store refused the request')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Client ID'), { target: { value: '  id ' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    });
    expect(screen.getByText(FILL_IN_TEXT)).toBeTruthy();
    expect(shell.invoke.mock.calls.map(([c]) => c)).toEqual(['rc_credentials_get']);
  });

  it('asks for a new login, naming the address, when the stored server is no longer allowed, and tries it only once', async () => {
    const stale = { clientId: 'id', clientSecret: 'secret', jwt: 'a.b.c', server: 'http://127.0.0.1:54350' };
    shell.invoke.mockImplementation((command) => Promise.resolve(command === 'rc_credentials_get' ? stale : null));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    resetRingCentralStoreForTests();
    resetRingCentralServiceForTests();
    useRingCentralStore.getState().setMode('ask');
    await getRingCentralService().setEnabled(true);
    render(<RingCentralSettingsPanel />);
    const sentence = 'This app may not use the RingCentral server "http://127.0.0.1:54350". Connect with your company\'s RingCentral platform address.';
    // The vendor's client loads on first use: the first attempt may take a while to fail.
    expect(await screen.findByText(sentence, {}, { timeout: 30_000 })).toBeTruthy();
    expect(screen.getByText('Saved login no longer works')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reconnect' })).toBeTruthy();
    expect(useRingCentralStore.getState().status).toEqual({ state: 'needs_reconnect', message: sentence });
    expect(useUiStore.getState().notice).toMatchObject({ id: RECONNECT_NOTICE_ID, message: `RingCentral needs to be reconnected. ${sentence}` });
    const reads = () => shell.invoke.mock.calls.filter(([c]) => c === 'rc_credentials_get').length;
    const before = reads();
    await act(() => new Promise((r) => setTimeout(r, 2500)));
    expect(reads()).toBe(before);
    await getRingCentralService().setEnabled(false);
  }, 60_000);

  it('names the connection state, and "off" whatever it is', () => {
    expect(connectionBadge('ask', { state: 'live' })).toEqual({ text: 'Live', tone: 'live' });
    expect(connectionBadge('off', { state: 'live' }).text).toBe('Not watching calls');
    expect(connectionBadge('always', { state: 'needs_reconnect', message: 'x' }).text).toBe('Needs to be reconnected');
  });
});

describe('the call popup page', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => removeFakeShell());

  it('asks for the state at start, shows the caller as text, and answers once', async () => {
    render(<CallPromptApp />);
    expect(shell.emit.mock.calls.map(([name]) => name)).toContain('callprompt:request');
    await act(async () => {
      await Promise.resolve();
      shell.deliver('callprompt:state', { kind: 'device', label: '<img src=x onerror=alert(1)>' }, 'main');
      shell.deliver('callprompt:state', { kind: 'ask', label: 'Forged' }, 'widget'); // not the main window: ignored
    });
    const card = screen.getByRole('alertdialog', { name: 'Incoming call' });
    expect(card.textContent).toBe('Did you answer a call with <img src=x onerror=alert(1)> on this computer?YesNo');
    expect(card.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Yes' }));
    expect(shell.emit).toHaveBeenCalledWith('rc:answer', true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('shows the recording notice with Stop', async () => {
    render(<CallPromptApp />);
    await act(async () => {
      await Promise.resolve();
      shell.deliver('callprompt:state', { kind: 'recording', label: 'Acme' }, 'main');
    });
    expect(screen.getByRole('alertdialog', { name: 'Recording call' }).textContent).toContain('Recording call with Acme');
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(shell.emit).toHaveBeenCalledWith('rc:stop', null);
  });
});

it('the admin checklist reads as the guide says', () => {
  const text = guideChecklistText();
  expect(text.split('\n').slice(0, 3)).toEqual([
    'Setting up RingCentral for RozevIZ (once per company)',
    '',
    '1. Go to developers.ringcentral.com and sign in with your normal RingCentral login.',
  ]);
  expect(text).toContain('\n   Careful: Not "Webhook Subscriptions".');
  expect(text.endsWith('(Admin Portal, Users, Roles).')).toBe(true);
});
