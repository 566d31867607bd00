import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useUiStore } from '../../stores/uiStore';
import type { TableQuery } from '../../../test/fakeBackendClient';
import { AdminConsole } from './AdminConsole';
import { consoleTestSession, membershipAs } from './consoleTestSession';

const client = consoleTestSession({ role: 'admin', orgName: 'Prairie Freight', demoMode: false });

describe('AdminSettingsPanel membership', () => {
  it('keeps a failed leave on screen after the membership is read again', async () => {
    const fake = client();
    // Each read answers a new membership object with the same organisation and role.
    fake.tables.mockImplementation((q: TableQuery) =>
      q.table === 'organization_members' && q.single ? { data: membershipAs('admin', 'Prairie Freight'), error: null } : { data: [], error: null },
    );
    fake.rpcHandler.mockImplementation((name) =>
      name === 'leave_organization' ? { data: null, error: { message: 'could not serialize access' } } : { data: null, error: null },
    );
    useUiStore.getState().setAdminSection('settings');
    render(<AdminConsole />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: 'Leave organization' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('could not serialize access');
    expect(fake.rpc).toHaveBeenCalledWith('leave_organization', {});
    expect(useUiStore.getState().appMode).toBe('admin');
  });
});

describe('AdminSettingsPanel name', () => {
  it('reports a rename that the row rules let change nothing instead of "Saved."', async () => {
    const fake = client();
    fake.tables.mockImplementation((q: TableQuery) => {
      if (q.table === 'organizations' && q.method === 'update') return { data: [], error: null };
      return q.single ? { data: membershipAs('admin', 'Prairie Freight'), error: null } : { data: [], error: null };
    });
    useUiStore.getState().setAdminSection('settings');
    render(<AdminConsole />);
    await act(async () => {});
    fireEvent.change(screen.getByRole('textbox', { name: 'Organization name' }), { target: { value: 'Prairie Freight Co' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await new Promise((r) => setTimeout(r, 10));
    });
    expect(fake.tables).toHaveBeenCalledWith(expect.objectContaining({ table: 'organizations', method: 'update', filters: { id: 'o1' } }));
    expect(screen.getByRole('alert')).toHaveTextContent("The name was not changed: only the organization's owner and admins can rename it.");
    expect(screen.queryByText('Saved.')).toBeNull();
  });
});
