import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { daysUntil, readJwtFacts, secureStoreErrorText } from './credentials';
import { classifyRingCentralError, connectionErrorText, readRingCentralError, ringCentralErrorMessage } from './ringCentralErrors';
import type { RingCentralErrorInfo, RingCentralPhase } from './ringCentralErrors';
import { createTelephonyEventParser } from './telephonyEvents';
import { createConnectionManager, reconnectDelay } from './connection';
import type { ConnectionStatus, StoredJwtAuth, SubscriptionCallbacks } from './connection';

const b64url = (obj: unknown) =>
  btoa(JSON.stringify(obj)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const jwtWith = (payload: unknown) => `eyJhbGciOiJIUzI1NiJ9.${b64url(payload)}.sig`;

describe('the stored login on the page', () => {
  it('reads expiry and extension from a JWT, for display only', () => {
    expect(readJwtFacts(jwtWith({ exp: 1_900_000_000, sub: 4242 }))).toEqual({
      expiresAt: new Date(1_900_000_000_000),
      extensionId: '4242',
    });
    expect(readJwtFacts(` ${jwtWith({ sub: 'ext-1' })} `)).toEqual({ expiresAt: null, extensionId: 'ext-1' });
    expect(readJwtFacts('no-full-stop')).toBeNull();
    expect(readJwtFacts('a..c')).toBeNull();
    expect(readJwtFacts(`a.${b64url(42)}.c`)).toBeNull();
    expect(readJwtFacts('a.%%%.c')).toBeNull();
  });

  it('counts whole days and shows store failures as text', () => {
    const now = new Date('2026-01-01T00:00:00Z');
    expect(daysUntil(new Date('2026-01-02T12:00:00Z'), now)).toBe(1);
    expect(daysUntil(new Date('2026-01-01T12:00:00Z'), now)).toBe(0);
    expect(daysUntil(new Date('2025-12-31T23:59:00Z'), now)).toBe(-1);
    expect(daysUntil(null, now)).toBeNull();
    expect(secureStoreErrorText('Not signed in')).toBe('Not signed in');
    expect(secureStoreErrorText(new Error('The secure store refused the request'))).toBe('The secure store refused the request');
    expect(secureStoreErrorText({ code: 1 })).toBe('The secure store did not answer');
  });
});

describe('reading and classifying telephony failures', () => {
  const response = (status: number, body: unknown) => ({
    status,
    clone: () => ({ json: async () => body }),
  });

  it('reads the OAuth and REST error bodies', async () => {
    expect(await readRingCentralError(new TypeError('Failed to fetch'))).toEqual({ message: 'Failed to fetch', noResponse: true });
    expect(
      await readRingCentralError({
        message: 'Forbidden',
        response: response(403, { message: 'Need permission', errors: [{ errorCode: 'CMN-401', permissionName: 'CallControl' }] }),
      }),
    ).toEqual({ message: 'Forbidden', status: 403, description: 'Need permission', errorCode: 'CMN-401', permissionName: 'CallControl' });
    expect(
      await readRingCentralError({ response: { status: 500, clone: () => ({ json: () => Promise.reject(new Error('not json')) }) } }),
    ).toEqual({ status: 500 });
  });

  it.each<[string, RingCentralErrorInfo, RingCentralPhase, string, string?]>([
    ['no answer at all', { noResponse: true, message: 'Failed to fetch' }, 'login', 'network'],
    ['no answer, odd text', { noResponse: true, message: 'Boom' }, 'login', 'unknown', 'Boom'],
    ['401 at sign-in', { status: 401 }, 'login', 'bad_client'],
    ['OAU-153', { status: 400, errorCode: 'OAU-153' }, 'login', 'bad_client'],
    ['grant type not allowed', { status: 400, error: 'unauthorized_client' }, 'login', 'app_not_jwt'],
    ['expired JWT', { status: 400, error: 'invalid_grant', description: 'Token expired' }, 'login', 'jwt_expired'],
    ['JWT for another app', { status: 400, error: 'invalid_grant', description: 'JWT is restricted to other apps' }, 'login', 'jwt_wrong_app'],
    ['bad JWT', { status: 400, error: 'invalid_grant', description: 'Invalid assertion' }, 'login', 'bad_jwt'],
    ['403 on the socket token', { status: 403 }, 'websocket', 'missing_websocket'],
    ['401 on the socket token', { status: 401 }, 'websocket', 'missing_websocket'],
    ['403 on the probe', { status: 403 }, 'call_control', 'missing_call_control'],
    ['permission named at runtime', { status: 403, permissionName: 'CallControl' }, 'runtime', 'missing_call_control'],
    ['503 at sign-in', { status: 503 }, 'login', 'network'],
    ['429', { status: 429 }, 'runtime', 'network'],
    ['bare status', { status: 418 }, 'runtime', 'unknown', 'RingCentral answered 418'],
  ])('%s', (_name, info, phase, kind, message) => {
    const error = classifyRingCentralError(info, phase);
    expect(error.kind).toBe(kind);
    if (message !== undefined) expect(error.message).toBe(message);
  });

  it('gives the sentences and the error status text', () => {
    expect(ringCentralErrorMessage({ kind: 'unknown', message: 'x' })).toBe('RingCentral sign-in failed: x');
    expect(ringCentralErrorMessage({ kind: 'app_not_jwt' })).toContain('"JWT auth flow"');
    expect(connectionErrorText({ message: 'x', response: { status: 401 } })).toBe('RingCentral sign-in was refused');
    expect(connectionErrorText(new Error('Connection lost'))).toBe('Connection lost');
    expect(connectionErrorText({})).toBe("Couldn't reach RingCentral");
  });
});

describe('telephony notifications', () => {
  const note = (sessionId: string, code: string, extra: Record<string, unknown> = {}, parties?: unknown[]) => ({
    body: {
      telephonySessionId: sessionId,
      ...extra,
      parties: parties ?? [
        {
          extensionId: 101,
          direction: 'Inbound',
          status: { code },
          from: { phoneNumber: '+15550001111', name: 'Acme Logistics' },
          to: { phoneNumber: '+15550002222', deviceId: 'dev-1' },
        },
      ],
    },
  });

  it('gives one answered event per session, with the own device and the other party', () => {
    const p = createTelephonyEventParser({ ownerId: '101' });
    expect(p.handle(note('s1', 'Setup'))).toEqual([]);
    expect(p.handle(note('s1', 'Answered'))).toEqual([
      { type: 'call:answered', sessionId: 's1', direction: 'Inbound', deviceId: 'dev-1', otherNumber: '+15550001111', otherName: 'Acme Logistics' },
    ]);
    expect(p.handle(note('s1', 'Hold'))).toEqual([]);
    expect(p.handle(note('s1', 'Answered'))).toEqual([]);
    expect(p.handle(note('s1', 'Disconnected'))).toEqual([{ type: 'call:ended', sessionId: 's1' }]);
    expect(p.handle(note('s1', 'Answered'))).toEqual([]);
  });

  it('reads outbound calls the other way round and picks the answered own party', () => {
    const p = createTelephonyEventParser({ ownerId: '101' });
    const parties = [
      { extensionId: '999', status: { code: 'Answered' }, direction: 'Inbound', from: {}, to: { deviceId: 'x' } },
      { extensionId: '101', status: { code: 'Proceeding' }, direction: 'Outbound', from: {}, to: {} },
      { extensionId: '101', status: { code: 'Answered' }, direction: 'Outbound', from: { deviceId: 'dev-9' }, to: { phoneNumber: '+15557770000' } },
    ];
    expect(p.handle(note('s2', '', {}, parties))).toEqual([
      { type: 'call:answered', sessionId: 's2', direction: 'Outbound', deviceId: 'dev-9', otherNumber: '+15557770000', otherName: null },
    ]);
    expect(p.handle(note('s3', '', {}, [parties[0]]))).toEqual([]);
    expect(p.handle({ body: { sessionId: 's4' } })).toEqual([]);
    expect(p.handle(null)).toEqual([]);
  });

  it('drops repeated and older sequence numbers', () => {
    const p = createTelephonyEventParser({ ownerId: '101' });
    expect(p.handle(note('s5', 'Setup', { sequence: 5 }))).toEqual([]);
    expect(p.handle(note('s5', 'Answered', { sequence: 4 }))).toEqual([]);
    expect(p.handle(note('s5', 'Answered', { sequence: 5 }))).toEqual([]);
    expect(p.handle(note('s5', 'Answered', { sequence: 6 }))).toHaveLength(1);
  });

  it('remembers the last 64 ended sessions', () => {
    const p = createTelephonyEventParser({ ownerId: '101' });
    for (let i = 0; i < 65; i += 1) p.handle(note(`e${i}`, 'Gone'));
    expect(p.handle(note('e1', 'Answered'))).toEqual([]);
    expect(p.handle(note('e0', 'Answered'))).toHaveLength(1);
  });
});

describe('retry delays', () => {
  it('double from 2 s up to 60 s, within 20 % either way', () => {
    const bounds = [2000, 4000, 8000, 16000, 32000, 60000, 60000];
    bounds.forEach((base, attempt) => {
      expect(reconnectDelay(attempt, () => 0)).toBe(base * 0.8);
      expect(reconnectDelay(attempt, () => 0.999999)).toBeLessThanOrEqual(base * 1.2);
      expect(reconnectDelay(attempt, () => 0.5)).toBe(base);
    });
    expect(reconnectDelay(40, () => 0.999999)).toBeLessThanOrEqual(72000);
  });
});

describe('the connection manager', () => {
  let statuses: ConnectionStatus[];
  beforeEach(() => {
    vi.useFakeTimers();
    statuses = [];
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const fakeAuth = (getSdk: () => Promise<unknown>): StoredJwtAuth & { logout: ReturnType<typeof vi.fn> } => ({
    ownerId: '101',
    getSdk,
    logout: vi.fn(async () => {}),
  });
  const httpFailure = (status: number, body: unknown = {}) =>
    Object.assign(new Error(`HTTP ${status}`), { response: { status, clone: () => ({ json: async () => body }) } });

  it('a 401 at sign-in needs a new login and is not retried', async () => {
    const loadAuth = vi.fn(async () => fakeAuth(() => Promise.reject(httpFailure(401, { error: 'invalid_client' }))));
    const m = createConnectionManager({ loadAuth, connect: vi.fn(), onStatus: (s) => statuses.push(s), random: () => 0.5 });
    m.start();
    await vi.runAllTimersAsync();
    expect(statuses.at(-1)).toEqual({ state: 'needs_reconnect', message: expect.stringContaining('Client ID and Client Secret') });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(loadAuth).toHaveBeenCalledTimes(1);
  });

  it('a refused login whose sign-out outlasts a stop and a new start leaves the new watch alone', async () => {
    let signedOut!: () => void;
    const refused = fakeAuth(() => Promise.reject(httpFailure(401, { error: 'invalid_client' })));
    refused.logout.mockImplementation(() => new Promise<void>((resolve) => (signedOut = resolve)));
    const loadAuth = vi
      .fn()
      .mockResolvedValueOnce(refused)
      .mockResolvedValue(fakeAuth(async () => ({})));
    const m = createConnectionManager({ loadAuth, connect: async () => ({ close: vi.fn() }), onStatus: (s) => statuses.push(s), random: () => 0.5 });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(refused.logout).toHaveBeenCalled();
    m.stop();
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toEqual({ state: 'live' });
    signedOut();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toEqual({ state: 'live' });
    expect(statuses.some((s) => s.state === 'needs_reconnect')).toBe(false);
  });

  it('a 503 at sign-in retries after the backoff, then goes live', async () => {
    let calls = 0;
    const loadAuth = vi.fn(async () =>
      fakeAuth(() => (calls++ === 0 ? Promise.reject(httpFailure(503)) : Promise.resolve({ sdk: true }))),
    );
    const connect = vi.fn(async () => ({ close: vi.fn() }));
    const m = createConnectionManager({ loadAuth, connect, onStatus: (s) => statuses.push(s), random: () => 0.5 });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)?.state).toBe('error');
    await vi.advanceTimersByTimeAsync(1999);
    expect(loadAuth).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(statuses.at(-1)).toEqual({ state: 'live' });
    expect(connect).toHaveBeenCalledTimes(1);
    await m.stop();
  });

  it('a dropped subscription reconnects with growing delays', async () => {
    let callbacks: SubscriptionCallbacks | null = null;
    const connect = vi.fn(async (_c: unknown, cb: SubscriptionCallbacks) => {
      callbacks = cb;
      return { close: vi.fn() };
    });
    const m = createConnectionManager({ loadAuth: async () => fakeAuth(async () => ({})), connect, onStatus: (s) => statuses.push(s), random: () => 0.5 });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    callbacks!.onClosed('socket gone');
    expect(statuses.at(-1)).toEqual({ state: 'error', message: 'Connection lost: socket gone' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(statuses.at(-1)).toEqual({ state: 'live' });
    expect(connect).toHaveBeenCalledTimes(2);
    await m.stop();
  });

  it('stopping during sign-in signs the late result out and never reports live', async () => {
    let finish!: (v: unknown) => void;
    const auth = fakeAuth(() => new Promise((resolve) => (finish = resolve)));
    const connect = vi.fn();
    const m = createConnectionManager({ loadAuth: async () => auth, connect, onStatus: (s) => statuses.push(s) });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    const stopping = m.stop();
    finish({});
    await stopping;
    await vi.advanceTimersByTimeAsync(0);
    expect(connect).not.toHaveBeenCalled();
    expect(auth.logout).toHaveBeenCalled();
    expect(statuses.map((s) => s.state)).toEqual(['connecting', 'off']);
  });

  it('a stale attempt closes the subscription it opened', async () => {
    const closes: ReturnType<typeof vi.fn>[] = [];
    let release!: () => void;
    let first = true;
    const connect = vi.fn(async () => {
      const close = vi.fn();
      closes.push(close);
      if (first) {
        first = false;
        await new Promise<void>((r) => (release = r));
      }
      return { close };
    });
    const m = createConnectionManager({ loadAuth: async () => fakeAuth(async () => ({})), connect, onStatus: (s) => statuses.push(s), now: () => Date.now() });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event('online')); // not live yet: a new attempt takes over
    await vi.advanceTimersByTimeAsync(0);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(closes[0]).toHaveBeenCalled();
    expect(closes[1]).not.toHaveBeenCalled();
    expect(statuses.at(-1)).toEqual({ state: 'live' });
    await m.stop();
  });

  it('two ticks 50 s apart reconnect at once; no stored login turns it off', async () => {
    let t = 0;
    const loadAuth = vi.fn(async () => fakeAuth(async () => ({})));
    const m = createConnectionManager({ loadAuth, connect: async () => ({ close: vi.fn() }), onStatus: (s) => statuses.push(s), now: () => t });
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    t = 50_000; // the clock jumped: the computer slept between two ticks
    await vi.advanceTimersByTimeAsync(15_000);
    expect(loadAuth).toHaveBeenCalledTimes(2);
    await m.stop();
    const none = createConnectionManager({ loadAuth: async () => null, connect: vi.fn(), onStatus: (s) => statuses.push(s) });
    none.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toEqual({ state: 'off' });
  });
});
