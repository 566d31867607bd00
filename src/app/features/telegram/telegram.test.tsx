// The Telegram link's mirror: connecting, waiting for the chat (polled, bounded at ten
// minutes), sending finished loads, and what a failure says.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIELD_KEYS } from '../../../core/fields';
import type { RozevIZData } from '../../../core/records';
import { callEdgeFunction, FunctionError } from '../../backend/api';
import { openTelegramLink } from '../../../core/commands';
import { captureDeps, resetCaptureStoreForTests, useCaptureStore } from '../../stores/captureStore';
import '../backOffice/register';
import { TELEGRAM_POLL_MS, TELEGRAM_WAIT_MS, TelegramSettingsPanel } from './TelegramSettingsPanel';
import { TELEGRAM_FAILED_TEXT, initialTelegramData, useTelegramStore } from './telegramStore';
import { useAccountStore } from '../../stores/accountStore';
import { deferred, fakeUser } from '../../../test/fakeBackendClient';

vi.mock('../../backend/api', async (original) => ({
  ...(await original<typeof import('../../backend/api')>()),
  callEdgeFunction: vi.fn(),
}));
vi.mock('../../../core/commands', async (original) => ({
  ...(await original<typeof import('../../../core/commands')>()),
  openTelegramLink: vi.fn(async () => null),
}));
const call = vi.mocked(callEdgeFunction);
const open = vi.mocked(openTelegramLink);

// What the capture store calls as a load becomes final.
const sendFinishedLoad = (loadId: string) => void captureDeps.sendFinishedLoad(loadId);
const settle = async () => {
  await vi.dynamicImportSettled();
  await act(() => vi.advanceTimersByTimeAsync(0));
};

let linked: { connected: boolean; username?: string };
const actions = () => call.mock.calls.map((c) => (c[1] as { action: string }).action);

beforeEach(() => {
  vi.useFakeTimers();
  linked = { connected: false };
  call.mockReset();
  call.mockImplementation(async (_name, body) => {
    const { action } = body as { action: string };
    if (action === 'status') return linked;
    if (action === 'connect') return { url: 'https://t.me/rozeviz_local_bot?start=abc' };
    if (action === 'send_load') return { sent: true, disconnected: false };
    return {};
  });
  open.mockClear();
  useTelegramStore.setState(initialTelegramData());
  resetCaptureStoreForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const badge = () => screen.getByText(/^(Connected|Not connected|Waiting for Telegram…)$/);

describe('TelegramSettingsPanel', () => {
  it.each([
    ['a sign-out', null],
    ['another account', fakeUser('bea', 'bea@example.test')],
  ])('drops a status answer about the previous user that arrives after %s', async (_what, next) => {
    useAccountStore.setState({ user: fakeUser('ann', 'ann@example.test') as never });
    const late = deferred<{ connected: boolean; username: string }>();
    call.mockImplementation(async (_name, body) => ((body as { action: string }).action === 'status' ? late.promise : {}));
    render(<TelegramSettingsPanel />);
    await act(async () => {});
    useAccountStore.setState({ user: next as never });
    await act(async () => late.resolve({ connected: true, username: 'ann_t' }));
    expect(badge()).toHaveTextContent('Not connected');
    expect(screen.queryByText('@ann_t')).toBeNull();
    expect(useTelegramStore.getState()).toMatchObject({ connected: false, username: null });
    useAccountStore.setState({ user: null });
  });

  it("forgets the previous user's link when the signed-in user changes", () => {
    useAccountStore.setState({ user: fakeUser('ann', 'ann@example.test') as never });
    useTelegramStore.setState({ connected: true, username: 'ann_t', waiting: false });
    useAccountStore.setState({ user: fakeUser('bea', 'bea@example.test') as never });
    expect(useTelegramStore.getState()).toMatchObject({ connected: false, username: null });
    useAccountStore.setState({ user: null });
  });

  it('opens the bot link, polls every 3 s and on focus while waiting, and stops when the chat is linked', async () => {
    render(<TelegramSettingsPanel />);
    await act(async () => {});
    expect(badge()).toHaveTextContent('Not connected');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Connect Telegram' })));
    expect(open).toHaveBeenCalledWith('https://t.me/rozeviz_local_bot?start=abc');
    expect(badge()).toHaveTextContent('Waiting for Telegram…');
    call.mockClear();
    await act(() => vi.advanceTimersByTimeAsync(TELEGRAM_POLL_MS * 2));
    expect(actions()).toEqual(['status', 'status']);
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(actions()).toHaveLength(3);

    linked = { connected: true, username: 'dana_d' };
    await act(() => vi.advanceTimersByTimeAsync(TELEGRAM_POLL_MS));
    expect(badge()).toHaveTextContent('Connected');
    expect(screen.getByText('@dana_d')).toBeInTheDocument();
    call.mockClear();
    await act(() => vi.advanceTimersByTimeAsync(TELEGRAM_POLL_MS * 5));
    expect(call).not.toHaveBeenCalled();
  });

  it('gives up waiting after ten minutes', async () => {
    useTelegramStore.setState({ waiting: true });
    render(<TelegramSettingsPanel />);
    await act(() => vi.advanceTimersByTimeAsync(TELEGRAM_WAIT_MS - 1));
    expect(badge()).toHaveTextContent('Waiting for Telegram…');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(badge()).toHaveTextContent('Not connected');
    call.mockClear();
    await act(() => vi.advanceTimersByTimeAsync(TELEGRAM_POLL_MS * 3));
    expect(call).not.toHaveBeenCalled();
  });

  it.each([
    ['the server says why', new FunctionError('Telegram delivery is not set up on this server yet.', 503), 'Telegram delivery is not set up on this server yet.'],
    ['the link is refused by the shell', 'refusing to open a non-Telegram link', TELEGRAM_FAILED_TEXT],
  ])('shows a failed connect: %s', async (_name, failure, shown) => {
    if (typeof failure === 'string') open.mockRejectedValueOnce(failure);
    else call.mockRejectedValueOnce(failure);
    useTelegramStore.setState({ connected: false });
    await act(() => useTelegramStore.getState().connect());
    render(<TelegramSettingsPanel />);
    expect(screen.getByRole('alert')).toHaveTextContent(shown);
    expect(useTelegramStore.getState()).toMatchObject({ waiting: false, busy: false });
  });
});

describe('sending finished loads', () => {
  const record = (fields: Partial<RozevIZData> = {}) => ({ ...(Object.fromEntries(FIELD_KEYS.map((k) => [k, ''])) as RozevIZData), ...fields });
  const sends = () => call.mock.calls.filter((c) => (c[1] as { action: string }).action === 'send_load');

  it('sends each finished load once, only with a linked chat, no capture running and a field filled', async () => {
    useTelegramStore.setState({ connected: true, username: 'dana_d' });
    for (const [state, expected] of [
      [{ isCapturing: true, extractedData: record({ rate: '$2,000' }) }, 0],
      [{ isCapturing: false, extractedData: record({ rate: '   ' }) }, 0],
      [{ isCapturing: false, extractedData: null }, 0],
      [{ isCapturing: false, extractedData: record({ rate: '$2,000' }) }, 1],
    ] as const) {
      call.mockClear();
      useCaptureStore.setState(state);
      sendFinishedLoad('L1');
      await settle();
      expect(sends(), JSON.stringify(state)).toHaveLength(expected);
    }
    expect(sends()[0]![1]).toEqual({ action: 'send_load', load_id: 'L1' });
    useTelegramStore.setState({ connected: false });
    call.mockClear();
    sendFinishedLoad('L2');
    await settle();
    expect(sends()).toHaveLength(0);
  });

  it('a send answered "disconnected" shows the section as not connected without a status read', async () => {
    useTelegramStore.setState({ connected: true, username: 'dana_d' });
    call.mockResolvedValueOnce({ sent: false, disconnected: true });
    useTelegramStore.getState().sendLoad('L1');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(useTelegramStore.getState()).toMatchObject({ connected: false, username: null });
    expect(actions()).toEqual(['send_load']);
  });
});
