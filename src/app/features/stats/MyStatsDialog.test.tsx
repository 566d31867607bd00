import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoadRow } from '../../../core/loads';
import type { PeerMedians } from '../../backend/api';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { initialCaptureData, useCaptureStore } from '../../stores/captureStore';
import { initialUiData, useUiStore } from '../../stores/uiStore';
import MyStatsDialog, { myStatsDeps } from './MyStatsDialog';

const original = { ...myStatsDeps };
const recent = new Date(Date.now() - 3_600_000).toISOString();

function scored(n: number, extra: Partial<LoadRow> = {}): LoadRow[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `L${i}`,
    title: `Load ${i}`,
    user_id: 'u1',
    created_at: recent,
    outcome: i % 2 === 0 ? 'booked' : 'lost',
    call_score: 70,
    call_checks: { rate_asked: { result: 'pass', quote: 'what does it pay' } },
    ...extra,
  })) as LoadRow[];
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  useUiStore.setState({ ...initialUiData(), openModal: 'stats' });
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  useCaptureStore.setState(initialCaptureData());
  myStatsDeps.fetchPeerMedians = vi.fn(async () => null);
});
afterEach(() => Object.assign(myStatsDeps, original));

describe('MyStatsDialog', () => {
  it('with 9 scored calls shows 9/10, no verdict and the too-few sentence', async () => {
    myStatsDeps.fetchStatsLoads = vi.fn(async () => scored(9));
    render(<MyStatsDialog />);
    expect(await screen.findByText('9/10')).toBeInTheDocument();
    expect(screen.getByText('9 calls reviewed')).toBeInTheDocument();
    expect(screen.getByText('9 of 10 calls reviewed. Too few to read anything into yet.')).toBeInTheDocument();
    expect(document.querySelector('[data-verdict]')).toBeNull();
    expect(screen.getByRole('img', { name: 'Your calls per day' })).toBeInTheDocument();
  });

  it('with 10 scored calls reads the score, the verdict against the medians and the step list', async () => {
    myStatsDeps.fetchStatsLoads = vi.fn(async () => scored(10, { rate_usd: 2000, miles: 800 } as Partial<LoadRow>));
    myStatsDeps.fetchPeerMedians = vi.fn(async (): Promise<PeerMedians> => ({ medianProcessScore: 70, medianBookingRate: 0.5, peerCount: 4 }));
    render(<MyStatsDialog />);
    expect(await screen.findByText('70%')).toBeInTheDocument();
    expect(screen.getByText('1 in 2')).toBeInTheDocument();
    expect(screen.getByText('$10k')).toBeInTheDocument();
    expect(screen.getByText('$2.50')).toBeInTheDocument();
    expect(document.querySelector('[data-verdict="performing"]')).toHaveTextContent('Running good calls and winning them');
    expect(document.querySelector('[data-step="rate_asked"]')).toHaveTextContent('10 of 10');
  });

  it('without medians says there is no one to compare against', async () => {
    myStatsDeps.fetchStatsLoads = vi.fn(async () => scored(10));
    render(<MyStatsDialog />);
    expect(await screen.findByText('No one to compare against yet')).toBeInTheDocument();
  });

  it('counts rows that come without a user id as the user own', async () => {
    myStatsDeps.fetchStatsLoads = vi.fn(async () => scored(3, { user_id: undefined, call_score: null, outcome: 'booked' }));
    render(<MyStatsDialog />);
    expect(await screen.findByText('3 booked')).toBeInTheDocument();
    expect(screen.getByText('No calls reviewed yet. Reviews run automatically as calls are finished.')).toBeInTheDocument();
  });

  it.each([
    [{ message: 'permission denied for table loads' }, 'permission denied for table loads'],
    [{ message: 'TypeError: Failed to fetch' }, 'Could not read your loads'],
  ])('a failed read shows its reason only when readable: %j', async (error, shown) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    myStatsDeps.fetchStatsLoads = vi.fn(async () => {
      throw new Error(error.message);
    });
    render(<MyStatsDialog />);
    expect(await screen.findByText("Couldn't read your calls.")).toBeInTheDocument();
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(warn).toHaveBeenCalledWith('stats read failed:', error.message);
    warn.mockRestore();
  });

  it('tells a first call under review from no calls at all', async () => {
    myStatsDeps.fetchStatsLoads = vi.fn(async () => []);
    const { unmount } = render(<MyStatsDialog />);
    expect(await screen.findByText('No calls captured yet.')).toBeInTheDocument();
    unmount();
    useCaptureStore.setState({ currentLoadId: 'L1' });
    render(<MyStatsDialog />);
    expect(await screen.findByText('Your first call is being reviewed.')).toBeInTheDocument();
  });

  it('drops a reading that arrives after the user changed or the dialog closed', async () => {
    const first = deferred<LoadRow[]>();
    myStatsDeps.fetchStatsLoads = vi.fn((userId: string) => (userId === 'u1' ? first.promise : Promise.resolve(scored(2, { user_id: 'u2', outcome: 'lost' }))));
    render(<MyStatsDialog />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    act(() => useAccountStore.setState({ user: { id: 'u2', email: 'bo@example.test' } }));
    expect(await screen.findByText('0 booked')).toBeInTheDocument();
    await act(async () => first.resolve(scored(5, { outcome: 'booked' })));
    expect(screen.getByText('0 booked')).toBeInTheDocument();

    // Closed while reading: the late answer finds no body, and the next opening reads afresh.
    const late = deferred<LoadRow[]>();
    myStatsDeps.fetchStatsLoads = vi.fn(() => late.promise);
    act(() => useUiStore.setState({ openModal: null }));
    act(() => useUiStore.setState({ openModal: 'stats' }));
    act(() => useUiStore.setState({ openModal: null }));
    await act(async () => late.resolve(scored(1)));
    expect(screen.queryByText('Loading…')).toBeNull();
  });
});
