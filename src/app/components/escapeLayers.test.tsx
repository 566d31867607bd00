// Escape closes the topmost layer only: a list open over a dialog (or over the settings
// page) takes the first Escape; the dialog behind it takes the next.
import '../../test/pointerEvent';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { fillSettingsSlot } from '../features/settings/sections';
import { SettingsModal } from '../features/settings/SettingsModal';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { Dropdown } from '../ui/Dropdown';
import { Modal } from './Modal';

function RolePicker() {
  const [role, setRole] = useState('dispatcher');
  return (
    <Dropdown
      ariaLabel="Role"
      value={role}
      onChange={setRole}
      options={[
        { value: 'dispatcher', label: 'Dispatcher' },
        { value: 'admin', label: 'Admin' },
      ]}
    />
  );
}

const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

beforeEach(() => {
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  useUiStore.setState(initialUiData());
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
});
afterEach(() => {
  vi.restoreAllMocks();
});

it('over a dialog, the first Escape closes the open list and the second the dialog', () => {
  const onClose = vi.fn();
  render(
    <Modal open onClose={onClose} labelledBy="t">
      <div>
        <h2 id="t">Invite</h2>
        <RolePicker />
      </div>
    </Modal>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Role' }));
  expect(screen.getByRole('listbox', { name: 'Role' })).toBeInTheDocument();
  escape();
  expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
  expect(onClose).not.toHaveBeenCalled();
  escape();
  expect(onClose).toHaveBeenCalledOnce();
});

it('a dialog that must be answered shakes on Escape rather than closing, also after a list over it closed', () => {
  const onClose = vi.fn();
  render(
    <Modal open onClose={onClose} closeOnEscape={false} closeOnBackdrop={false} labelledBy="t">
      <div>
        <h2 id="t">How did this one go?</h2>
        <RolePicker />
      </div>
    </Modal>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Role' }));
  escape();
  escape();
  expect(onClose).not.toHaveBeenCalled();
  expect(screen.getByRole('dialog')).toBeInTheDocument();
});

it('over the settings page, the first Escape closes the open list and the second the page', () => {
  const restore = fillSettingsSlot('labs', { Content: RolePicker });
  useUiStore.setState({ openModal: 'settings', settingsSection: 'labs' });
  render(<SettingsModal />);
  fireEvent.click(screen.getByRole('button', { name: 'Role' }));
  expect(screen.getByRole('listbox', { name: 'Role' })).toBeInTheDocument();
  escape();
  expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
  expect(useUiStore.getState().openModal).toBe('settings');
  act(() => {
    escape();
  });
  expect(useUiStore.getState().openModal).toBeNull();
  restore();
});
