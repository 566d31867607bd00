import '../../../test/pointerEvent';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../test/fakeShell';
import { useUpdateOffer } from '../../main/frameSlots';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { initialUiData, useUiStore } from '../../stores/uiStore';
import type { Invitation } from '../../backend/organizations';
import { fillSettingsSlot, resolveSection } from './sections';
import { RingCentralNavDot, SettingsModal } from './SettingsModal';

const Panel = (text: string) =>
  function SectionStub() {
    return <p>{text}</p>;
  };

let restores: Array<() => void>;

beforeEach(() => {
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  restores = [];
  useUiStore.setState({ ...initialUiData(), openModal: 'settings' });
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  useUpdateOffer.setState({ channel: null, update: null });
});
afterEach(() => {
  restores.forEach((restore) => restore());
  removeFakeShell();
});

/** Fills the RingCentral panel and its guide, as the telephony feature will. */
function withRingCentral() {
  restores.push(
    fillSettingsSlot('ringcentral', {
      Content: function RcPanel() {
        return (
          <button type="button" onClick={() => useUiStore.getState().setSettingsSection('rcGuide')}>
            How to connect RingCentral
          </button>
        );
      },
      NavBadge: () => <RingCentralNavDot state="needs_reconnect" />,
    }),
    fillSettingsSlot('rcGuide', { Content: Panel('The guide') }),
  );
}

const nav = () => screen.getByRole('navigation', { name: 'Settings sections' });
// Badges join the item's name ("Organization 3 pending").
const navItem = (label: string) => within(nav()).getByRole('button', { name: new RegExp(`^${label}`) });
const title = () => document.getElementById('settings-title') as HTMLElement;

describe('showing and closing', () => {
  it('shows only while "settings" is open and someone is signed in', () => {
    render(<SettingsModal />);
    expect(screen.getByRole('dialog', { name: 'Account' })).toBeInTheDocument();
    act(() => useAccountStore.setState({ user: null }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    act(() => useAccountStore.setState({ user: { id: 'u1', email: 'ann@example.test' } }));
    act(() => useUiStore.getState().closeModal());
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('closes on Escape and on Back, and keeps the section for the next opening', () => {
    useUiStore.setState({ settingsSection: 'labs' });
    render(<SettingsModal />);
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(useUiStore.getState().openModal).toBeNull();
    act(() => useUiStore.getState().openModalByName('settings'));
    expect(title()).toHaveTextContent('Labs');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(useUiStore.getState().openModal).toBeNull();
  });

  it('stays open on an Escape that a field handled itself', () => {
    render(<SettingsModal />);
    const field = screen.getByLabelText('New password');
    field.addEventListener('keydown', (event) => event.preventDefault());
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(useUiStore.getState().openModal).toBe('settings');
  });

  it('gives the focus back to where it was when it closes', () => {
    useUiStore.setState({ openModal: null });
    render(
      <>
        <button type="button">Account and settings</button>
        <SettingsModal />
      </>,
    );
    const opener = screen.getByRole('button', { name: 'Account and settings' });
    opener.focus();
    act(() => useUiStore.getState().openModalByName('settings'));
    expect(title()).toHaveFocus();
    act(() => useUiStore.getState().closeModal());
    expect(opener).toHaveFocus();
  });
});

describe('navigation', () => {
  it('lists the sections that exist under their groups, and leaves out empty groups', () => {
    render(<SettingsModal />);
    const headings = within(nav())
      .getAllByText(/^(You|Integrations|App)$/)
      .map((el) => el.textContent);
    expect(headings).toEqual(['You', 'Integrations', 'App']);
    expect(within(nav()).getAllByRole('button').map((b) => b.getAttribute('title'))).toEqual([
      'Account',
      'Organization',
      'Telegram',
      'Appearance',
      'Labs',
    ]);
  });

  it('shows the chosen section, marks its item as the current page and puts the focus on the title', () => {
    render(<SettingsModal />);
    expect(title()).toHaveFocus();
    fireEvent.click(navItem('Appearance'));
    expect(useUiStore.getState().settingsSection).toBe('appearance');
    expect(title()).toHaveTextContent('Appearance');
    expect(title()).toHaveFocus();
    expect(screen.getByText('How RozevIZ and its widget look.')).toBeInTheDocument();
    expect(navItem('Appearance')).toHaveAttribute('aria-current', 'page');
    expect(navItem('Account')).not.toHaveAttribute('aria-current');
  });

  it('switches to the section a notice asks for while the page shows another', () => {
    withRingCentral();
    useUiStore.setState({ settingsSection: 'appearance' });
    render(<SettingsModal />);
    act(() => useUiStore.getState().openSettings('ringcentral'));
    expect(title()).toHaveTextContent('RingCentral');
    expect(title()).toHaveFocus();
    expect(within(nav()).getByText('Integrations')).toBeInTheDocument();
  });

  it('keeps RingCentral current on its guide, with a way back and no subtitle', () => {
    withRingCentral();
    useUiStore.setState({ settingsSection: 'ringcentral' });
    render(<SettingsModal />);
    fireEvent.click(screen.getByRole('button', { name: 'How to connect RingCentral' }));
    expect(title()).toHaveTextContent('How to connect RingCentral');
    expect(navItem('RingCentral')).toHaveAttribute('aria-current', 'page');
    expect(screen.queryByText('What your admin sets up once, and what each dispatcher does.')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back to RingCentral' }));
    expect(useUiStore.getState().settingsSection).toBe('ringcentral');
    expect(screen.getByText('Record broker calls as soon as you answer them.')).toBeInTheDocument();
  });

  it.each([
    ['a section whose feature has not landed', 'ringcentral'],
    ['a name that is no section', 'nonsense'],
  ])('shows the account for %s', (_what, requested) => {
    expect(resolveSection(requested).id).toBe('account');
  });

  it("badges Organization with the number of pending invitations, and RingCentral with its watch's state", () => {
    withRingCentral();
    restores.push(fillSettingsSlot('organization', { Content: Panel('Your organization') }));
    const invite = { id: 'i', org_id: 'o', role: 'dispatcher' } as unknown as Invitation;
    useAccountStore.setState({ invites: [invite, invite, invite] });
    render(<SettingsModal />);
    expect(navItem('Organization')).toHaveAccessibleName('Organization 3 pending');
    expect(within(navItem('RingCentral')).getByRole('img', { name: 'Needs attention' })).toBeInTheDocument();
    act(() => useAccountStore.setState({ invites: [] }));
    expect(navItem('Organization')).toHaveAccessibleName('Organization');
  });

  it.each([
    ['live', 'Live'],
    ['error', 'Needs attention'],
    ['needs_reconnect', 'Needs attention'],
    ['connecting', null],
    ['off', null],
  ])('draws the RingCentral state %s as %s', (state, label) => {
    const { container } = render(<RingCentralNavDot state={state} />);
    if (label) expect(screen.getByRole('img', { name: label })).toBeInTheDocument();
    else expect(container).toBeEmptyDOMElement();
  });
});

describe('the version line', () => {
  it('stays hidden while the version is unknown', async () => {
    render(<SettingsModal />);
    await act(async () => {});
    expect(screen.queryByTestId('settings-version')).not.toBeInTheDocument();
  });

  it('names the version, the Store channel and an offered update, which opens the update dialog', async () => {
    installFakeShell('0.9.3');
    useUpdateOffer.setState({ channel: 'store', update: { version: '0.9.4' } });
    render(<SettingsModal />);
    expect(await screen.findByTestId('settings-version')).toHaveTextContent('RozevIZ v0.9.3 · Microsoft Store');
    fireEvent.click(screen.getByRole('button', { name: 'v0.9.4 available' }));
    expect(useUiStore.getState().openModal).toBe('update');
  });

  it('says nothing of the channel when it is "direct"', async () => {
    installFakeShell('0.9.3');
    useUpdateOffer.setState({ channel: 'direct' });
    render(<SettingsModal />);
    expect(await screen.findByTestId('settings-version')).toHaveTextContent(/^RozevIZ v0\.9\.3$/);
  });
});
