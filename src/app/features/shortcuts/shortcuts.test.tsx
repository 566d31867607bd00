import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ShortcutBinding, ShortcutsView } from '../../../core/records';
import { STORAGE_KEYS } from '../../../core/storage';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { initialUiData, useUiStore } from '../../stores/uiStore';
import { acceleratorFromKeyEvent, conflictSignature, formatAccelerator, platformWords } from './accelerators';
import { setShortcut, setShortcutsPaused } from './shortcutCommands';
import { ShortcutConflictNotice } from './ShortcutConflictNotice';
import { ShortcutSettings } from './ShortcutSettings';

const LABELS = {
  toggle_recording: 'Start / stop recording',
  toggle_widget: 'Show / hide widget',
  show_main: 'Open RozevIZ',
  read_selection: 'Read a load from selected text',
} as const;
const DEFAULTS = { toggle_recording: 'Ctrl+Alt+KeyR', toggle_widget: 'Ctrl+Alt+KeyW', show_main: 'Ctrl+Alt+KeyI', read_selection: 'Ctrl+Alt+KeyT' };
type Action = keyof typeof LABELS;

function viewOf(over: Partial<Record<Action, Partial<ShortcutBinding>>> = {}): ShortcutsView {
  return {
    bindings: (Object.keys(LABELS) as Action[]).map((action) => ({
      action,
      label: LABELS[action],
      accelerator: DEFAULTS[action],
      default: DEFAULTS[action],
      error: null,
      ...over[action],
    })),
    close_to_tray: true,
    platform_note: null,
  };
}

/** A native side in memory: commands answer from `handlers`, every call is logged. */
function nativeSide(shell: FakeShell, handlers: Record<string, (args: any) => unknown>) {
  const calls: [string, any][] = [];
  shell.invoke.mockImplementation(async (cmd: string, args: any) => {
    calls.push([cmd, args]);
    const h = handlers[cmd];
    if (!h) return null;
    return h(args);
  });
  return calls;
}

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  useUiStore.setState(initialUiData());
  useAccountStore.setState(initialAccountData());
});
afterEach(() => removeFakeShell());

describe('accelerator texts', () => {
  it('shows codes without their prefixes and names the Windows key per platform', () => {
    expect(formatAccelerator('Ctrl+Alt+KeyQ', 'Win')).toBe('Ctrl+Alt+Q');
    expect(formatAccelerator('Ctrl+Shift+Digit5', 'Win')).toBe('Ctrl+Shift+5');
    expect(formatAccelerator('Super+ArrowUp', 'Win')).toBe('Win+Up');
    expect(formatAccelerator('Super+ArrowUp', 'Cmd')).toBe('Cmd+Up');
    expect(formatAccelerator('Ctrl+Alt+F5', 'Win')).toBe('Ctrl+Alt+F5');
  });

  it('builds the combination from a key event in Ctrl, Alt, Shift, Super order', () => {
    expect(acceleratorFromKeyEvent({ ctrlKey: true, altKey: true, shiftKey: true, metaKey: true, code: 'KeyQ' })).toBe(
      'Ctrl+Alt+Shift+Super+KeyQ',
    );
    expect(acceleratorFromKeyEvent({ ctrlKey: false, altKey: true, shiftKey: false, metaKey: false, code: 'F5' })).toBe('Alt+F5');
  });

  it('signs a set of conflicts independently of their order', () => {
    const a = { action: 'toggle_widget' as const, accelerator: 'Ctrl+Alt+KeyW' };
    const b = { action: 'read_selection' as const, accelerator: 'Ctrl+Alt+KeyT' };
    expect(conflictSignature([a, b])).toBe('read_selection=Ctrl+Alt+KeyT,toggle_widget=Ctrl+Alt+KeyW');
    expect(conflictSignature([b, a])).toBe(conflictSignature([a, b]));
  });

  it('uses the platform words of the user agent', () => {
    expect(platformWords('Mozilla/5.0 (X11; Linux x86_64)')).toEqual({ superKey: 'Win', startToggle: 'Start when you sign in' });
    expect(platformWords('Mozilla/5.0 (Windows NT 10.0; Win64; x64)')).toEqual({ superKey: 'Win', startToggle: 'Start with Windows' });
    expect(platformWords('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)').superKey).toBe('Cmd');
  });
});

it('runs the shortcut commands in call order, also after a failure', async () => {
  const order: string[] = [];
  const pending: Array<() => void> = [];
  shell.invoke.mockImplementation((cmd: string, args: any) => {
    order.push(`${cmd}:${JSON.stringify(args)}:start`);
    return new Promise((resolve, reject) => {
      pending.push(() => {
        order.push(`${cmd}:end`);
        if (cmd === 'set_shortcut') reject('Already used for "Open RozevIZ".');
        else resolve(null);
      });
    });
  });
  const pause = setShortcutsPaused(true);
  const set = setShortcut('toggle_widget', 'Ctrl+Alt+KeyI').catch((e) => e);
  const unpause = setShortcutsPaused(false);
  await Promise.resolve();
  expect(order).toEqual(['set_shortcuts_paused:{"paused":true}:start']);
  for (let i = 0; i < 3; i++) {
    await waitFor(() => expect(pending.length).toBe(i + 1));
    pending[i]!();
  }
  await Promise.all([pause, set, unpause]);
  expect(order).toEqual([
    'set_shortcuts_paused:{"paused":true}:start',
    'set_shortcuts_paused:end',
    'set_shortcut:{"action":"toggle_widget","accelerator":"Ctrl+Alt+KeyI"}:start',
    'set_shortcut:end',
    'set_shortcuts_paused:{"paused":false}:start',
    'set_shortcuts_paused:end',
  ]);
  expect(await set).toBe('Already used for "Open RozevIZ".');
});

describe('ShortcutSettings', () => {
  const keyButton = (label: string) => screen.getByRole('button', { name: `Change shortcut for ${label}` });

  it('records a combination while the shortcuts are paused, and shows it', async () => {
    let current = viewOf();
    const calls = nativeSide(shell, {
      get_shortcuts: () => current,
      get_autostart: () => false,
      set_shortcut: ({ action, accelerator }) => (current = viewOf({ [action]: { accelerator } })),
    });
    render(<ShortcutSettings />);
    const button = await screen.findByRole('button', { name: 'Change shortcut for Show / hide widget' });
    expect(button).toHaveTextContent('Ctrl+Alt+W');
    fireEvent.click(button);
    expect(button).toHaveTextContent('Press keys…');
    fireEvent.keyDown(button, { key: 'Control', ctrlKey: true, code: 'ControlLeft' });
    fireEvent.keyDown(button, { key: 'q', ctrlKey: true, altKey: true, code: 'KeyQ' });
    await waitFor(() => expect(keyButton('Show / hide widget')).toHaveTextContent('Ctrl+Alt+Q'));
    expect(calls.filter(([c]) => c !== 'get_shortcuts' && c !== 'get_autostart')).toEqual([
      ['set_shortcuts_paused', { paused: true }],
      ['set_shortcut', { action: 'toggle_widget', accelerator: 'Ctrl+Alt+KeyQ' }],
      ['set_shortcuts_paused', { paused: false }],
    ]);
  });

  it('keeps recording after a key without Ctrl, Alt or Win; Escape cancels without a command', async () => {
    const calls = nativeSide(shell, { get_shortcuts: () => viewOf(), get_autostart: () => null });
    render(<ShortcutSettings />);
    const button = await screen.findByRole('button', { name: 'Change shortcut for Open RozevIZ' });
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: 'Q', shiftKey: true, code: 'KeyQ' });
    const row = button.closest('li')!;
    expect(row).toHaveTextContent("Include Ctrl, Alt or Win so it doesn't block normal typing.");
    expect(button).toHaveTextContent('Press keys…');
    fireEvent.keyDown(button, { key: 'Escape', code: 'Escape' });
    expect(button).toHaveTextContent('Ctrl+Alt+I');
    await waitFor(() => expect(calls.some(([c, a]) => c === 'set_shortcuts_paused' && a.paused === false)).toBe(true));
    expect(calls.some(([c]) => c === 'set_shortcut')).toBe(false);
  });

  it('shows a refusal under the row and keeps the old combination', async () => {
    nativeSide(shell, {
      get_shortcuts: () => viewOf(),
      set_shortcut: () => Promise.reject('Already used for "Start / stop recording".'),
    });
    render(<ShortcutSettings />);
    const button = await screen.findByRole('button', { name: 'Change shortcut for Show / hide widget' });
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: 'r', ctrlKey: true, altKey: true, code: 'KeyR' });
    const row = button.closest('li')!;
    await waitFor(() => expect(row).toHaveTextContent('Already used for "Start / stop recording".'));
    expect(button).toHaveTextContent('Ctrl+Alt+W');
    expect(button).toHaveAttribute('data-state', 'failed');
  });

  it('turns a shortcut off; an off shortcut shows "Off" and no close button', async () => {
    let current = viewOf();
    nativeSide(shell, {
      get_shortcuts: () => current,
      set_shortcut: ({ action, accelerator }) => (current = viewOf({ [action]: { accelerator } })),
    });
    render(<ShortcutSettings />);
    fireEvent.click(await screen.findByRole('button', { name: 'Turn off shortcut for Read a load from selected text' }));
    await waitFor(() => expect(keyButton('Read a load from selected text')).toHaveTextContent('Off'));
    expect(screen.queryByRole('button', { name: 'Turn off shortcut for Read a load from selected text' })).toBeNull();
    expect(screen.getAllByTitle('Turn this shortcut off')).toHaveLength(3);
  });

  it('puts the start toggle back when the change fails, and hides it when unknown', async () => {
    nativeSide(shell, {
      get_shortcuts: () => viewOf(),
      get_autostart: () => false,
      set_autostart: () => Promise.reject('The autostart folder is read-only'),
    });
    const { unmount } = render(<ShortcutSettings />);
    const start = await screen.findByRole('switch', { name: 'Start when you sign in' });
    fireEvent.click(start);
    await waitFor(() => expect(start).not.toBeChecked());
    unmount();

    nativeSide(shell, { get_shortcuts: () => viewOf(), get_autostart: () => null });
    render(<ShortcutSettings />);
    await screen.findByRole('switch', { name: 'Keep running in the tray' });
    expect(screen.queryByRole('switch', { name: 'Start when you sign in' })).toBeNull();
  });

  it('shows the close-to-tray value in force and the reason when saving it fails', async () => {
    // The native side keeps a new value in force even when the file cannot be written.
    let inForce = true;
    nativeSide(shell, {
      get_shortcuts: () => ({ ...viewOf(), close_to_tray: inForce }),
      set_close_to_tray: ({ enabled }: { enabled: boolean }) => {
        inForce = enabled;
        return Promise.reject('Could not save preferences.json: No space left on device');
      },
    });
    render(<ShortcutSettings />);
    const tray = await screen.findByRole('switch', { name: 'Keep running in the tray' });
    fireEvent.click(tray);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not save preferences.json: No space left on device. The switch applies until RozevIZ quits, then goes back to what was saved.',
    );
    expect(tray).not.toBeChecked();
    expect(inForce).toBe(false);

    // A refusal that changed nothing natively shows the value that still holds.
    nativeSide(shell, {
      get_shortcuts: () => ({ ...viewOf(), close_to_tray: false }),
      set_close_to_tray: () => Promise.reject('No config directory to save shortcuts in'),
    });
    fireEvent.click(tray);
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(/^No config directory to save shortcuts in$/));
    expect(tray).not.toBeChecked();
  });

  it('says it is not available outside the desktop app', async () => {
    removeFakeShell();
    render(<ShortcutSettings />);
    expect(await screen.findByText('Not available here')).toBeInTheDocument();
    expect(screen.getByText('Shortcuts and startup are part of the desktop app.')).toBeInTheDocument();
  });

  it('ends the pause when the section closes while recording', async () => {
    const calls = nativeSide(shell, { get_shortcuts: () => viewOf() });
    const { unmount } = render(<ShortcutSettings />);
    fireEvent.click(await screen.findByRole('button', { name: 'Change shortcut for Open RozevIZ' }));
    unmount();
    await waitFor(() =>
      expect(calls.filter(([c]) => c === 'set_shortcuts_paused').map(([, a]) => a.paused)).toEqual([true, false]),
    );
  });
});

describe('ShortcutConflictNotice', () => {
  const TAKEN = 'Another app is already using this combination.';
  const twoConflicts = () => viewOf({ toggle_widget: { error: TAKEN }, read_selection: { error: TAKEN } });

  async function mountSignedIn(view: ShortcutsView) {
    nativeSide(shell, { get_shortcuts: () => view });
    useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
    return render(<ShortcutConflictNotice />);
  }

  it('lists the failing combinations once, and again only when the set changes', async () => {
    const first = await mountSignedIn(twoConflicts());
    const dialog = await screen.findByRole('dialog', { name: 'Some shortcuts are unavailable' });
    expect(dialog).toHaveTextContent(
      'Another app on this PC is already using these combinations, so RozevIZ left them alone. Pick a different one in Settings.',
    );
    expect(within(dialog).getByText('Ctrl+Alt+W')).toBeInTheDocument();
    expect(within(dialog).getByText('Ctrl+Alt+T')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'OK' }));
    expect(useUiStore.getState().openModal).toBeNull();
    expect(localStorage.getItem(STORAGE_KEYS.shortcutConflictsSeen)).toBe(
      'read_selection=Ctrl+Alt+KeyT,toggle_widget=Ctrl+Alt+KeyW',
    );
    first.unmount();

    // The next start with the same conflicts stays quiet.
    const second = await mountSignedIn(twoConflicts());
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByRole('dialog')).toBeNull();
    second.unmount();

    // One left: shown again, in the singular; "Change shortcuts" opens the section.
    await mountSignedIn(viewOf({ read_selection: { error: TAKEN } }));
    const one = await screen.findByRole('dialog', { name: 'A shortcut is unavailable' });
    expect(one).toHaveTextContent('already using this combination, so RozevIZ left it alone.');
    fireEvent.click(within(one).getByRole('button', { name: 'Change shortcuts' }));
    expect(useUiStore.getState()).toMatchObject({ openModal: 'settings', settingsSection: 'shortcuts' });
  });

  it('waits for a signed-in user and no other dialog; forgets its memory when nothing fails', async () => {
    nativeSide(shell, { get_shortcuts: () => twoConflicts() });
    useUiStore.setState({ openModal: 'settings' });
    render(<ShortcutConflictNotice />);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => useAccountStore.setState({ user: { id: 'u1', email: 'ann@example.test' } }));
    act(() => useUiStore.getState().closeModal());
    expect(await screen.findByRole('dialog', { name: 'Some shortcuts are unavailable' })).toBeInTheDocument();
  });

  it('removes the stored signature when no shortcut fails', async () => {
    localStorage.setItem(STORAGE_KEYS.shortcutConflictsSeen, 'toggle_widget=Ctrl+Alt+KeyW');
    await mountSignedIn(viewOf({ show_main: { accelerator: null } }));
    await waitFor(() => expect(localStorage.getItem(STORAGE_KEYS.shortcutConflictsSeen)).toBeNull());
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
