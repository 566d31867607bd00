import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COPY_FAILED_TEXT, copyText, useCopy } from '../lib/copy';
import { installFakeShell, removeFakeShell } from '../../test/fakeShell';
import { initialAccountData, useAccountStore } from './accountStore';
import { readLabs, useLabsStore } from './labsStore';
import { initialAppMode, initialUiData, noticePayload, useUiStore } from './uiStore';

const ui = () => useUiStore.getState();
const member = (role: string) => ({ id: 'm', org_id: 'o', role, status: 'active', organizations: null }) as never;

beforeEach(() => {
  localStorage.clear();
  useAccountStore.setState(initialAccountData());
  useUiStore.setState(initialUiData());
});

describe('app mode', () => {
  it.each([
    ['a dispatcher asking for admin, with "admin" stored', 'dispatcher', 'admin', 'capture'],
    ['nobody signed in', null, 'admin', 'capture'],
    ['an admin', 'admin', 'admin', 'admin'],
    ['an owner asking for capture', 'owner', 'capture', 'capture'],
  ])('%s gets the granted mode', (_what, role, asked, granted) => {
    localStorage.setItem('rozeviz.appMode', 'admin');
    useAccountStore.setState({ membership: role ? member(role) : null });
    ui().setAppMode(asked as 'admin' | 'capture');
    expect(ui().appMode).toBe(granted);
  });

  it('entering admin mode closes the dialog, persisting only on request', () => {
    useAccountStore.setState({ membership: member('owner') });
    ui().openModalByName('history');
    ui().setAppMode('admin');
    expect(ui().openModal).toBeNull();
    expect(localStorage.getItem('rozeviz.appMode')).toBeNull();
    ui().openModalByName('history');
    ui().setAppMode('capture', { persist: true });
    expect(ui().openModal).toBe('history');
    expect(localStorage.getItem('rozeviz.appMode')).toBe('capture');
  });

  it('opens owners in the console unless they last chose capture', () => {
    expect(initialAppMode()).toBe('capture');
    useAccountStore.setState({ membership: member('owner') });
    expect(initialAppMode()).toBe('admin');
    localStorage.setItem('rozeviz.appMode', 'capture');
    expect(initialAppMode()).toBe('capture');
  });
});

describe('dialogs, notices and questions', () => {
  it('keeps the last settings section when none is given', () => {
    ui().openSettings('labs');
    ui().closeModal();
    ui().openSettings();
    expect(ui()).toMatchObject({ openModal: 'settings', settingsSection: 'labs' });
  });

  it('dismisses a notice by its id only', () => {
    ui().showNotice({ kind: 'error', id: 'copy', message: 'x' });
    ui().dismissNotice('extract');
    expect(ui().notice?.id).toBe('copy');
    ui().dismissNotice();
    expect(ui().notice).toBeNull();
  });

  it('tells the widget whether a notice can be retried', () => {
    const run = () => {};
    expect(noticePayload({ kind: 'warning', id: 'x', message: 'm', action: { label: 'Retry', run } })).toEqual({
      message: 'm',
      kind: 'warning',
      retryable: true,
    });
    expect(noticePayload({ kind: 'info', id: 'x', message: 'm', action: { label: 'Open', run } }).retryable).toBe(false);
  });

  it('answers an open outcome question "pending" when a second one is asked', async () => {
    const first = ui().askLoadOutcome('');
    expect(ui().outcomePrompt).toEqual({ lane: 'This load' });
    const second = ui().askLoadOutcome('A → B', 'short call');
    await expect(first).resolves.toBe('pending');
    expect(ui().outcomePrompt).toEqual({ lane: 'A → B', note: 'short call' });
    ui().answerOutcome('booked');
    await expect(second).resolves.toBe('booked');
  });

  it('sees the same field asked for twice', () => {
    ui().focusField('rate');
    const first = ui().fieldFocus;
    ui().focusField('rate');
    expect(ui().fieldFocus?.seq).not.toBe(first?.seq);
  });
});

describe('Labs switches', () => {
  it.each([
    [null, false],
    ['{"routeMap":true}', true],
    ['{"routeMap":"yes"}', false],
    ['not json', false],
  ])('stored %s reads as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('rozeviz.experiments', stored);
    expect(readLabs().routeMap).toBe(expected);
  });

  it('follows a change made in another window', () => {
    useLabsStore.setState({ routeMap: false });
    localStorage.setItem('rozeviz.experiments', '{"routeMap":true}');
    window.dispatchEvent(new StorageEvent('storage', { key: 'rozeviz.experiments' }));
    expect(useLabsStore.getState().routeMap).toBe(true);
    useLabsStore.getState().setRouteMap(false);
    expect(localStorage.getItem('rozeviz.experiments')).toBe('{"routeMap":false}');
  });
});

describe('copyText', () => {
  const clipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  function setClipboard(value: unknown) {
    Object.defineProperty(navigator, 'clipboard', { value, configurable: true });
  }
  afterEach(() => {
    if (clipboard) Object.defineProperty(navigator, 'clipboard', clipboard);
    else delete (navigator as { clipboard?: unknown }).clipboard;
    removeFakeShell();
    vi.restoreAllMocks();
  });

  it('uses the page clipboard first, and does not fall back when it refuses', async () => {
    const shell = installFakeShell();
    const writeText = vi.fn().mockRejectedValue(new Error('denied'));
    setClipboard({ writeText });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await copyText('load')).toBe(false);
    expect(shell.invoke).not.toHaveBeenCalled();
    expect(ui().notice).toEqual({ kind: 'error', id: 'copy', message: COPY_FAILED_TEXT });
  });

  it('uses the shell command without a page clipboard', async () => {
    setClipboard(undefined);
    const shell = installFakeShell();
    expect(await copyText('load')).toBe(true);
    expect(shell.invoke).toHaveBeenCalledWith('copy_to_clipboard', { text: 'load' });
  });

  it('copies through a selected text area outside the shell', async () => {
    setClipboard(undefined);
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    expect(await copyText('load')).toBe(true);
    expect(exec).toHaveBeenCalledWith('copy');
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('shows "copied" for the given time after a success', async () => {
    vi.useFakeTimers();
    setClipboard({ writeText: vi.fn().mockResolvedValue(undefined) });
    const { result } = renderHook(() => useCopy(500));
    await act(async () => {
      await result.current.copy('x');
    });
    expect(result.current.copied).toBe(true);
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(result.current.copied).toBe(false);
    vi.useRealTimers();
  });
});
