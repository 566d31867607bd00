// Closing the call-event socket: whatever state the socket is in, the vendor's client stops
// recovering and lets the socket go, so no second client reconnects behind the new one.
import { afterEach, describe, expect, it, vi } from 'vitest';

const fake = vi.hoisted(() => ({
  ws: null as null | {
    ws: { readyState: number; close: ReturnType<typeof vi.fn> };
    intervalHandle: ReturnType<typeof setInterval> | undefined;
    disable: ReturnType<typeof vi.fn>;
    revoke: ReturnType<typeof vi.fn>;
    subscribe: ReturnType<typeof vi.fn>;
    eventEmitter: { once: () => void; on: () => void; off: () => void };
  },
}));

vi.mock('@ringcentral/subscriptions', () => ({
  Subscriptions: class {
    async init() {}
    async newWsExtension() {
      return fake.ws;
    }
  },
}));

import { REVOKE_WAIT_MS, openTelephonySubscription } from './ringCentralSdk';

function fakeSocket(revoke: () => Promise<void>) {
  fake.ws = {
    ws: { readyState: 1, close: vi.fn() },
    intervalHandle: setInterval(() => {}, 60_000),
    disable: vi.fn(),
    revoke: vi.fn(revoke),
    subscribe: vi.fn(async () => ({})),
    eventEmitter: { once: () => {}, on: () => {}, off: () => {} },
  };
  return fake.ws;
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('closing the call-event socket', () => {
  const callbacks = { onNotification: () => {}, onClosed: () => {} };

  it.each([
    ['revoked while open', 1, async () => {}, 1],
    ['a revoke that fails', 1, async () => Promise.reject(new Error('ClosedException')), 1],
    ['a socket already down (no revoke tried)', 3, async () => {}, 0],
  ])('%s: the client is disabled and its socket closed', async (_name, state, revoke, revokes) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ws = fakeSocket(revoke);
    const handle = await openTelephonySubscription({}, callbacks);
    ws.ws.readyState = state;
    await handle.close();
    expect(ws.revoke).toHaveBeenCalledTimes(revokes);
    expect(ws.disable).toHaveBeenCalled();
    expect(ws.ws.close).toHaveBeenCalled();
  });

  it('a half-open socket holds the close no longer than the revoke wait', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ws = fakeSocket(() => new Promise<void>(() => {}));
    const handle = await openTelephonySubscription({}, callbacks);
    let closed = false;
    void Promise.resolve(handle.close()).then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(REVOKE_WAIT_MS - 1);
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);
    expect(ws.disable).toHaveBeenCalled();
  });
});
