import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import type { TableQuery } from '../../../test/fakeBackendClient';
import { consoleTestSession } from './consoleTestSession';
import { DispatcherReport } from './DispatcherReport';
import { teamDeps } from './parts';
import { useTeamConsoleStore } from './teamConsoleStore';

const client = consoleTestSession({ role: 'admin', demoMode: false });
const me = { id: 'm-me', user_id: 'me', invited_email: 'me@acme.test', role: 'admin', status: 'active', created_at: '2024-01-01' };

describe('DispatcherReport', () => {
  it('sends an admin who removes themself from their own report back to capture mode', async () => {
    const fake = client();
    let removed = false;
    fake.tables.mockImplementation((q: TableQuery) => {
      if (q.table !== 'organization_members') return { data: [], error: null };
      if (q.method === 'update') {
        removed = true;
        return { data: null, error: null };
      }
      // Once removed, the own membership reads as none and the roster no longer lists it.
      if (q.single) return { data: null, error: null };
      return { data: removed ? [] : [me], error: null };
    });
    vi.spyOn(teamDeps, 'confirm').mockReturnValue(true);
    useAccountStore.setState({ orgRoster: [me] as never });
    await useTeamConsoleStore.getState().openDispatcher('me');
    render(<DispatcherReport />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(removed).toBe(true);
    expect(useAccountStore.getState().membership).toBeNull();
    expect(useUiStore.getState().appMode).toBe('capture');
  });
});
