import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AdminConsole } from './AdminConsole';
import { consoleTestSession } from './consoleTestSession';
import { teamDeps } from './parts';
import { SAMPLE_REFUSAL } from './teamConsoleStore';
import { heavyTestFile } from '../../../test/time';

heavyTestFile();

const client = consoleTestSession({ role: 'owner', orgName: 'Prairie Freight', demoMode: true });

const nav = (name: string | RegExp) => within(screen.getByRole('navigation', { name: 'Admin sections' })).getByRole('button', { name });

describe('AdminConsole in sample mode', () => {
  it('draws every section from the invented organisation, keeps the real name and refuses every change without a call', async () => {
    const confirm = vi.spyOn(teamDeps, 'confirm').mockReturnValue(true);
    render(<AdminConsole />);
    await act(async () => {});
    expect(screen.getByText('Prairie Freight')).toBeInTheDocument();
    expect(screen.getByText(/invented loads from 5 dispatchers over 62 days/)).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Overview');
    expect(document.querySelectorAll('tr[data-dispatcher]')).toHaveLength(5);

    fireEvent.click(nav(/^Team/));
    const dale = document.querySelector('[data-member="dale.dispatch@example.com"]') as HTMLElement;
    fireEvent.click(within(dale).getByRole('button', { name: 'Reset password' }));
    expect(screen.getByRole('alert')).toHaveTextContent(SAMPLE_REFUSAL);
    fireEvent.click(within(dale).getByRole('button', { name: 'Remove' }));
    const owner = document.querySelector('[data-member="rosa.owner@example.com"]') as HTMLElement;
    expect(within(owner).queryByRole('button', { name: /Remove|Reset password/ })).toBeNull();
    expect(within(owner).getByText('owner')).toBeInTheDocument();

    fireEvent.click(nav('Activity'));
    expect(document.querySelectorAll('[data-load]')).toHaveLength(40);

    fireEvent.click(nav('Settings'));
    expect(screen.getByRole('button', { name: 'Review unreviewed calls' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Leave organization' })).toBeNull();

    fireEvent.click(nav('Overview'));
    await act(async () => {
      fireEvent.click(document.querySelector('tr[data-dispatcher="dale.dispatch@example.com"]') as HTMLElement);
    });
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('dale.dispatch@example.com');
    expect(screen.getByText('Lanes they run')).toBeInTheDocument();
    expect(confirm).not.toHaveBeenCalled();
    expect(client().from).not.toHaveBeenCalled();
    expect(client().functions.invoke).not.toHaveBeenCalled();
  });

  it('keeps the refusal of a role change on screen', async () => {
    render(<AdminConsole />);
    await act(async () => {});
    fireEvent.click(nav(/^Team/));
    fireEvent.click(screen.getByRole('button', { name: 'Role for dale.dispatch@example.com' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('option', { name: /Admin/ }));
    });
    expect(screen.getByRole('alert')).toHaveTextContent(SAMPLE_REFUSAL);
    const dale = document.querySelector('[data-member="dale.dispatch@example.com"]') as HTMLElement;
    expect(within(dale).getByRole('button', { name: /Role for/ })).toHaveTextContent('Dispatcher');
    expect(client().rpc).not.toHaveBeenCalled();
  });
});
