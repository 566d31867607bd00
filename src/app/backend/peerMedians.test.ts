import { describe, expect, it, vi } from 'vitest';
import { fakeBackendClient } from '../../test/fakeBackendClient';
import { fetchPeerMedians } from './api';
import type { BackendClient } from './client';

describe('fetchPeerMedians', () => {
  it.each([
    [{ data: [{ median_process_score: 72.5, median_booking_rate: '0.4', peer_count: 6 }], error: null }, { medianProcessScore: 72.5, medianBookingRate: 0.4, peerCount: 6 }],
    [{ data: { median_process_score: null, median_booking_rate: null, peer_count: null }, error: null }, { medianProcessScore: null, medianBookingRate: null, peerCount: 0 }],
    [{ data: [], error: null }, null],
    // A backend without the procedure answers as for any other failure: no medians.
    [{ data: null, error: { code: 'PGRST202', message: 'Could not find the function public.peer_medians' } }, null],
  ])('reads %j as %j', async (answer, expected) => {
    const fake = fakeBackendClient();
    fake.rpcHandler.mockImplementation(() => answer);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await fetchPeerMedians(fake as unknown as BackendClient)).toEqual(expected);
    expect(fake.rpc.mock.calls[0]![0]).toBe('peer_medians');
  });

  it('never throws', async () => {
    const fake = fakeBackendClient();
    fake.rpcHandler.mockImplementation(() => {
      throw new Error('socket hang up');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await fetchPeerMedians(fake as unknown as BackendClient)).toBeNull();
  });
});
