import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RosterRow } from '../../backend/teamData';
import { signOutOfApp } from '../../session/session';
import { useAccountStore } from '../../stores/accountStore';
import { deferred, fakeUser, type FakeBackendClient } from '../../../test/fakeBackendClient';
import { consoleTestSession, membershipAs } from './consoleTestSession';
import { teamDeps } from './parts';
import { TeamMembersPanel, resetPasswordOf } from './TeamMembersPanel';
import { useTeamConsoleStore } from './teamConsoleStore';

const client = consoleTestSession({ role: 'admin', demoMode: false });
let fake: FakeBackendClient;
beforeEach(() => {
  fake = client();
});
const store = () => useTeamConsoleStore.getState();
type Answer = { data: unknown; error: unknown };

const dale = { id: 'm-dale', user_id: 'u-dale', invited_email: 'dale@acme.test', role: 'dispatcher', status: 'active', provisioned_at: '2024-01-01' } as RosterRow;
const created: Answer = { data: { outcome: 'created', email: 'new@acme.test', password: 'Secret-XYZ' }, error: null };
const newPassword: Answer = { data: { email: 'dale@acme.test', password: 'Secret-XYZ' }, error: null };
const refused: Answer = { data: { error: 'Server said no' }, error: new Error('Edge Function returned a non-2xx status code') };

/** Sends the add form's create request (the console's roster is empty here). */
function startCreate() {
  render(<TeamMembersPanel />);
  fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'new@acme.test' } });
  fireEvent.submit(screen.getByLabelText('Email').closest('form') as HTMLFormElement);
}
function startReset() {
  vi.spyOn(teamDeps, 'confirm').mockReturnValue(true);
  void resetPasswordOf(dale);
}

describe('TeamMembersPanel answers from member-accounts', () => {
  const cases = [
    { name: 'a created account', start: startCreate, answer: created },
    { name: 'a failed create', start: startCreate, answer: refused },
    { name: 'a new password', start: startReset, answer: newPassword },
    { name: 'a failed password reset', start: startReset, answer: refused },
  ];

  it.each(cases)('drops $name answered after a sign-out, showing the next account nothing', async ({ start, answer }) => {
    const slow = deferred<Answer>();
    fake.functionHandler.mockImplementation((name) => (name === 'member-accounts' ? slow.promise : { data: { staff: false }, error: null }));
    start();
    await act(async () => signOutOfApp());
    useAccountStore.setState({ user: fakeUser('b', 'b@other.test') as never, membership: membershipAs('owner', 'Other') as never });
    await act(async () => {
      slow.resolve(answer);
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(store().credentials).toBeNull();
    expect(store().error).toBeNull();
    expect(screen.queryByText(/Secret-XYZ|Server said no/)).toBeNull();
  });

  it.each(cases)('shows $name answered in the same session', async ({ start, answer }) => {
    fake.functionHandler.mockImplementation((name) => (name === 'member-accounts' ? answer : { data: { staff: false }, error: null }));
    start();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    const shown = store().credentials?.password ?? store().error ?? screen.queryByRole('alert')?.textContent;
    expect(shown).toMatch(/Secret-XYZ|Server said no/);
  });
});
