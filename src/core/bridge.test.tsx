import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fakeShell';
import {
  emitEvent,
  fromWindow,
  getAppVersion,
  invokeCommand,
  invokeLogged,
  isShell,
  listenEvent,
  ShellUnavailableError,
  useShellEvent,
  wellFormed,
  type ShellListener,
} from './bridge';
import { stopCapture, toggleWidget } from './commands';
import { fromExpectedSender, PAGE_EVENTS } from './events';

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('outside the desktop shell', () => {
  it('rejects a command with an error that names it, and only logs the logged kind', async () => {
    expect(isShell()).toBe(false);

    const failure = await stopCapture().catch((err: unknown) => err);
    expect(failure).toBeInstanceOf(ShellUnavailableError);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).name).toBe('ShellUnavailableError');
    expect((failure as Error).message).toContain('("stop_capture")');

    await expect(toggleWidget()).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledWith('toggle_widget failed:', expect.any(ShellUnavailableError));
  });

  it('sends, listens and reads the version as quiet no-ops', async () => {
    await expect(emitEvent('load:reset')).resolves.toBeUndefined();
    await expect(listenEvent('load:reset', () => undefined)).resolves.toBeNull();
    await expect(getAppVersion()).resolves.toBeNull();
    expect(consoleError).not.toHaveBeenCalled();
  });
});

describe('inside the desktop shell', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });

  it('passes the command and its arguments, and rejects with the error text unchanged', async () => {
    shell.invoke.mockResolvedValueOnce(true);
    await expect(invokeCommand('is_capture_running')).resolves.toBe(true);
    expect(shell.invoke).toHaveBeenLastCalledWith('is_capture_running', {});

    shell.invoke.mockRejectedValueOnce('No capture running');
    await expect(invokeCommand('stop_capture')).rejects.toBe('No capture running');
  });

  it('logs a failed logged command with its name and the error, and resolves', async () => {
    shell.invoke.mockRejectedValueOnce('Main window not found');
    await expect(invokeLogged('close_main')).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledWith('close_main failed:', 'Main window not found');
  });

  it.each([
    ['rejects', () => Promise.reject(new Error('channel closed'))],
    ['throws', () => {
      throw new Error('channel closed');
    }],
  ])('never rejects an event send when the shell %s', async (_how, failure) => {
    shell.emit.mockImplementationOnce(failure);
    await expect(emitEvent(PAGE_EVENTS.copied)).resolves.toBeUndefined();
    expect(shell.emit).toHaveBeenCalledWith('widget:copied', null);
    expect(consoleError).toHaveBeenCalledWith('emit(widget:copied) failed:', expect.any(Error));
  });

  it('sends half an emoji as U+FFFD, so the text gets through', async () => {
    const half = '\uD83D'; // the first half of 🙂
    await invokeCommand('copy_to_clipboard', { text: `a${half}b 🙂 \uDE42c` });
    const [, args] = shell.invoke.mock.calls.at(-1)!;
    expect(args).toEqual({ text: 'a\uFFFDb 🙂 \uFFFDc' });
    // What the shell's reader gets is well-formed JSON text.
    expect(JSON.stringify(args)).not.toMatch(/\\ud[89a-f]/i);

    await emitEvent(PAGE_EVENTS.copied);
    await emitEvent('load:snapshot' as never, { fields: [{ [`k${half}`]: [`v${half}`, 1, null] }] } as never);
    expect(shell.emit).toHaveBeenLastCalledWith('load:snapshot', { fields: [{ 'k\uFFFD': ['v\uFFFD', 1, null] }] });
  });

  it('leaves well-formed values as they are, without copying', () => {
    const args = { text: 'Dallas → Atlanta 🚚', list: [1, 'x', { y: null }], when: new Date(0) };
    expect(wellFormed(args)).toBe(args);
    const cyclic: Record<string, unknown> = { a: '\uD800' };
    cyclic.self = cyclic;
    const fixed = wellFormed(cyclic);
    expect(fixed.a).toBe('\uFFFD');
    expect(() => JSON.stringify(fixed)).toThrow(); // still refused, as without the repair
  });

  it('hands a listener the payload and the record with its sender', async () => {
    const handler = vi.fn();
    const stop = await listenEvent('rc:answer', handler);
    shell.deliver('rc:answer', true, 'callprompt');
    expect(handler).toHaveBeenCalledWith(true, { event: 'rc:answer', payload: true, source: 'callprompt' });

    stop?.();
    shell.deliver('rc:answer', false, 'widget');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('reads the version, and gives null when the shell cannot', async () => {
    await expect(getAppVersion()).resolves.toBe('0.9.3');
    shell.getVersion.mockRejectedValueOnce(new Error('gone'));
    await expect(getAppVersion()).resolves.toBeNull();
  });
});

describe('sender checks', () => {
  it.each([
    [{ event: 'load:snapshot', source: 'main' }, true],
    [{ event: 'load:snapshot', source: 'widget' }, false],
    [{ event: 'load:snapshot', source: '' }, false],
    [{ event: 'capture:state', source: '' }, true],
    [{ event: 'capture:state', source: 'main' }, false],
    [{ event: 'selection:failed', source: '' }, true],
    [{ event: 'selection:failed', source: 'main' }, true],
    [{ event: 'rc:answer', source: 'callprompt' }, true],
    [{ event: 'no:such-event', source: 'main' }, false],
  ] as const)('%o from its expected sender: %s', (record, expected) => {
    expect(fromExpectedSender(record)).toBe(expected);
  });

  it('tells a window apart from the native side', () => {
    expect(fromWindow({ source: 'widget' }, 'widget', 'callprompt')).toBe(true);
    expect(fromWindow({ source: 'main' }, 'widget')).toBe(false);
    expect(fromWindow({ source: '' }, 'main')).toBe(false);
  });
});

describe('useShellEvent', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });

  function Probe({ onEvent, enabled }: { onEvent: ShellListener<'rc:answer'>; enabled?: boolean }) {
    useShellEvent('rc:answer', onEvent, { enabled });
    return null;
  }

  it('ends a subscription that resolves after the component unmounted, and never calls it', async () => {
    const release = shell.holdRegistrations();
    const handler = vi.fn();
    const view = render(<Probe onEvent={handler} />);
    expect(shell.listenerCount('rc:answer')).toBe(1);

    view.unmount();
    // Delivered while the registration is still pending.
    shell.deliver('rc:answer', true, 'widget');
    await act(async () => {
      release();
    });

    expect(shell.listenerCount('rc:answer')).toBe(0);
    shell.deliver('rc:answer', true, 'widget');
    expect(handler).not.toHaveBeenCalled();
  });

  it('reaches a new handler without subscribing again, and unsubscribes on unmount', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Probe onEvent={first} />);
    await act(async () => undefined);

    view.rerender(<Probe onEvent={second} />);
    shell.deliver('rc:answer', false, 'callprompt');

    expect(shell.listen).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(false, { event: 'rc:answer', payload: false, source: 'callprompt' });

    view.unmount();
    expect(shell.listenerCount('rc:answer')).toBe(0);
  });

  it('subscribes only while enabled', async () => {
    const handler = vi.fn();
    const view = render(<Probe onEvent={handler} enabled={false} />);
    await act(async () => undefined);
    expect(shell.listen).not.toHaveBeenCalled();

    view.rerender(<Probe onEvent={handler} enabled />);
    await act(async () => undefined);
    shell.deliver('rc:answer', true, 'widget');
    expect(handler).toHaveBeenCalledTimes(1);

    view.rerender(<Probe onEvent={handler} enabled={false} />);
    expect(shell.listenerCount('rc:answer')).toBe(0);
  });
});
