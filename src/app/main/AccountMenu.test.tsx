import '../../test/pointerEvent';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import type { Membership } from '../backend/organizations';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { accountInitial, AccountMenu } from './AccountMenu';
import { ActionMenu, nextEnabledItem, type ActionMenuItem } from './ActionMenu';
import { fillFrameSlot, useUpdateOffer } from './frameSlots';

const Stub = () => null;
const ownerMembership = {
  id: 'm1',
  org_id: 'o1',
  role: 'owner',
  status: 'active',
  organizations: { id: 'o1', name: 'Acme Freight', owner_user_id: 'u1' },
} as unknown as Membership;

let shell: FakeShell;
let restores: Array<() => void>;

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  restores = [];
  useUiStore.setState(initialUiData());
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: ' ann@example.test ' } });
  useUpdateOffer.setState({ channel: null, update: null });
});
afterEach(() => {
  restores.forEach((restore) => restore());
  removeFakeShell();
});

const trigger = () => screen.getByRole('button', { name: 'Account and settings' });
const openMenu = () => {
  fireEvent.click(trigger());
  return screen.getByRole('menu', { name: 'Account and settings' });
};
const itemNames = (menu: HTMLElement) =>
  within(menu)
    .getAllByRole('menuitem')
    .map((item) => item.querySelector('.lf-action-menu-label')?.textContent);

describe('the trigger', () => {
  it.each([
    [' ann@example.test ', 'A'],
    ['zed@x.test', 'Z'],
    ['   ', '?'],
    [null, '?'],
  ])('shows %j as %j', (email, initial) => {
    expect(accountInitial(email)).toBe(initial);
  });

  it('names the account in its title, and shows the update dot only while an update is offered', () => {
    render(<AccountMenu />);
    expect(trigger()).toHaveAttribute('title', 'ann@example.test — account and settings');
    expect(trigger()).toHaveAttribute('aria-haspopup', 'menu');
    expect(screen.queryByTestId('update-dot')).not.toBeInTheDocument();
    act(() => useUpdateOffer.setState({ update: { version: '0.9.4' } }));
    expect(screen.getByTestId('update-dot')).toBeInTheDocument();
  });

  it('says only "Account and settings" when nobody is signed in', () => {
    useAccountStore.setState({ user: null });
    render(<AccountMenu />);
    expect(trigger()).toHaveAttribute('title', 'Account and settings');
    expect(trigger()).toHaveTextContent('?');
  });
});

describe('the items', () => {
  it('offers only what exists: a plain dispatcher today gets the floating widget and Settings', () => {
    render(<AccountMenu />);
    expect(itemNames(openMenu())).toEqual(['Floating widget', 'Settings']);
  });

  it('offers every item once its feature is there, in order, with "Switch to" for an owner who is staff', () => {
    for (const slot of ['AdminConsole', 'StaffConsole', 'UpdateDialog', 'FeedbackDialog'] as const) {
      restores.push(fillFrameSlot(slot, Stub));
    }
    restores.push(fillFrameSlot('floatingWidget', true), fillFrameSlot('openFeedbackForm', vi.fn()));
    useAccountStore.setState({ membership: ownerMembership, isStaff: true });
    useUpdateOffer.setState({ update: { version: '0.9.4' } });
    render(<AccountMenu />);
    const menu = openMenu();
    expect(within(menu).getByRole('group', { name: 'Switch to' })).toBeInTheDocument();
    expect(itemNames(menu)).toEqual(['Admin console', 'Staff', 'Update to v0.9.4', 'Floating widget', 'Settings', 'Send feedback']);
  });

  it('leaves out the admin console for a dispatcher of the organisation, and "Switch to" with it', () => {
    restores.push(fillFrameSlot('AdminConsole', Stub));
    useAccountStore.setState({ membership: { ...ownerMembership, role: 'dispatcher' } as Membership });
    render(<AccountMenu />);
    const menu = openMenu();
    expect(within(menu).queryByRole('group', { name: 'Switch to' })).not.toBeInTheDocument();
    expect(itemNames(menu)).toEqual(['Floating widget', 'Settings']);
  });

  it('switches an owner to the admin console and remembers it', () => {
    restores.push(fillFrameSlot('AdminConsole', Stub));
    useAccountStore.setState({ membership: ownerMembership });
    render(<AccountMenu />);
    fireEvent.click(within(openMenu()).getByRole('menuitem', { name: /Admin console/ }));
    expect(useUiStore.getState().appMode).toBe('admin');
    expect(localStorage.getItem('rozeviz.appMode')).toBe('admin');
  });

  it('opens the settings on their last section, after closing the menu and giving the focus back', () => {
    useUiStore.setState({ settingsSection: 'labs' });
    render(<AccountMenu />);
    const menu = openMenu();
    const settings = within(menu).getByRole('menuitem', { name: 'Settings' });
    let focusedWhenRun: Element | null = null;
    const unsubscribe = useUiStore.subscribe(() => {
      focusedWhenRun = document.activeElement;
    });
    fireEvent.click(settings);
    unsubscribe();
    expect(useUiStore.getState()).toMatchObject({ openModal: 'settings', settingsSection: 'labs' });
    expect(focusedWhenRun).toBe(trigger());
    expect(trigger()).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('shows the widget through its command, and sends the feedback form the source "menu"', async () => {
    const openFeedbackForm = vi.fn();
    restores.push(
      fillFrameSlot('floatingWidget', true),
      fillFrameSlot('FeedbackDialog', Stub),
      fillFrameSlot('openFeedbackForm', openFeedbackForm),
    );
    render(<AccountMenu />);
    fireEvent.click(within(openMenu()).getByRole('menuitem', { name: /Floating widget/ }));
    await vi.waitFor(() => expect(shell.invoke).toHaveBeenCalledWith('toggle_widget', {}));
    fireEvent.click(within(openMenu()).getByRole('menuitem', { name: 'Send feedback' }));
    expect(openFeedbackForm).toHaveBeenCalledExactlyOnceWith('menu');
  });
});

describe('ActionMenu keyboard', () => {
  const items = (disabled: number[] = []): ActionMenuItem[] =>
    ['One', 'Two', 'Three', 'Four'].map((label, i) => ({
      id: label,
      label,
      disabled: disabled.includes(i),
      onSelect: vi.fn(),
    }));

  function setup(list: ActionMenuItem[]) {
    render(<ActionMenu sections={[{ id: 's', items: list }]} trigger="Open" triggerLabel="Things" />);
    fireEvent.click(screen.getByRole('button', { name: 'Things' }));
    const menu = screen.getByRole('menu', { name: 'Things' });
    const key = (name: string) => fireEvent.keyDown(document.activeElement as Element, { key: name });
    const focused = () => (document.activeElement as HTMLElement).textContent;
    return { menu, key, focused };
  }

  it('puts the focus on the first enabled item and moves with wrap-around, Home and End, skipping disabled ones', () => {
    const { key, focused } = setup(items([0, 2]));
    expect(focused()).toBe('Two');
    key('ArrowDown');
    expect(focused()).toBe('Four');
    key('ArrowDown');
    expect(focused()).toBe('Two');
    key('ArrowUp');
    expect(focused()).toBe('Four');
    key('Home');
    expect(focused()).toBe('Two');
    key('End');
    expect(focused()).toBe('Four');
  });

  it('marks the item under the pointer active', () => {
    const { menu } = setup(items());
    const three = within(menu).getByRole('menuitem', { name: 'Three' });
    fireEvent.pointerMove(three);
    expect(three).toHaveClass('is-active');
  });

  it('does nothing for a disabled item', () => {
    const list = items([1]);
    const { menu } = setup(list);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Two' }));
    expect(list[1]!.onSelect).not.toHaveBeenCalled();
    expect(screen.getByRole('menu')).toBeInTheDocument();
  });

  it.each([
    [[false, false, false], 2, 1, 0],
    [[false, false, false], 0, -1, 2],
    [[true, false, true], 1, 1, 1],
    [[true, true, true], 1, 1, 1],
  ] as const)('nextEnabledItem over %j from %i by %i gives %i', (flags, from, step, expected) => {
    expect(nextEnabledItem(flags.map((disabled) => ({ disabled })), from, step)).toBe(expected);
  });
});
