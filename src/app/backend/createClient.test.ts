// The client's own rules that the pages rely on: where the session lives, when it is
// refreshed, what a failed refresh does, and which table requests are retried.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBackendClient, type BackendClient } from './createClient';
import { fakeNetwork, fakeSession, json, type FakeNetwork } from '../../test/fakeNetwork';

const BASE = 'https://api.example.test';
const KEY = 'sb-api-auth-token';

let net: FakeNetwork;
let client: BackendClient | undefined;

function newClient() {
  client = createBackendClient({ baseUrl: BASE, publicKey: 'public-key', fetch: net.fetch });
  return client;
}

function storeSession(expiresInSeconds: number) {
  const session = fakeSession(expiresInSeconds);
  localStorage.setItem(KEY, JSON.stringify(session));
  return session;
}

const REFRESH = '/auth/v1/token';

beforeEach(() => {
  localStorage.clear();
  net = fakeNetwork();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  client?.auth.dispose?.();
  client = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the headers of every service', () => {
  // Signed out, each service gets the public key as apikey and as the bearer; the client
  // holds only the services the pages call.
  it.each([
    ['a table read', 'GET', '/rest/v1/loads', (c: BackendClient) => c.from('loads').select('id')],
    ['a procedure', 'POST', '/rest/v1/rpc/session_status', (c: BackendClient) => c.rpc('session_status')],
    ['a server function', 'POST', '/functions/v1/staff', (c: BackendClient) => c.functions.invoke('staff', { body: { action: 'me' } })],
    ['the auth service', 'POST', '/auth/v1/recover', (c: BackendClient) => c.auth.resetPasswordForEmail('ann@example.test')],
  ])('%s carries the public key', async (_what, method, path, call) => {
    net.on(method, path, json(200, {}));
    await call(newClient());
    const [request] = net.to(path);
    expect(request!.headers.get('apikey')).toBe('public-key');
    expect(request!.headers.get('authorization')).toBe('Bearer public-key');
    expect(Object.keys(client!).sort()).toEqual(['auth', 'from', 'functions', 'rpc']);
  });
});

describe('the stored session', () => {
  it('is kept under "sb-" + the first label of the backend host, as the auth service answered it', async () => {
    const session = fakeSession(3600);
    net.on('POST', REFRESH, json(200, session));
    const { error } = await newClient().auth.signInWithPassword({ email: 'ann@example.test', password: 'secret1' });
    expect(error).toBeNull();
    const stored = JSON.parse(localStorage.getItem(KEY)!);
    expect(stored).toMatchObject({ access_token: session.access_token, refresh_token: session.refresh_token });
    expect(net.to(REFRESH)[0]!.url.searchParams.get('grant_type')).toBe('password');
    // Table requests now carry the user's token.
    net.on('GET', '/rest/v1/loads', json(200, []));
    await client!.from('loads').select('id');
    expect(net.to('/rest/v1/loads')[0]!.headers.get('authorization')).toBe(`Bearer ${session.access_token}`);
    expect(net.to('/rest/v1/loads')[0]!.headers.get('accept-profile')).toBe('public');
  });

  it.each([
    ['refreshes a token that runs out within 90 s before handing it out', 60, 1],
    ['reads a token with more time left without calling the network', 150, 0],
  ])('%s', async (_what, expiresIn, refreshes) => {
    storeSession(expiresIn);
    net.on('POST', REFRESH, json(200, fakeSession(3600)));
    const { data } = await newClient().auth.getSession();
    expect(data.session).not.toBeNull();
    expect(net.to(REFRESH)).toHaveLength(refreshes);
    if (refreshes) expect(net.to(REFRESH)[0]!.url.searchParams.get('grant_type')).toBe('refresh_token');
  });

  it('retries a refresh that failed for a passing cause, 200 ms then 400 ms later, and keeps the session', async () => {
    vi.useFakeTimers({ now: Date.now() });
    storeSession(30);
    const renewed = fakeSession(3600);
    net.on('POST', REFRESH, json(503, { msg: 'busy' }), json(502, { msg: 'busy' }), json(200, renewed));
    const result = newClient().auth.getSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(net.to(REFRESH)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(net.to(REFRESH)).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(400);
    expect(net.to(REFRESH)).toHaveLength(3);
    const { data } = await result;
    expect(data.session?.access_token).toBe(renewed.access_token);
  });

  it('drops an expired session that the service refuses to refresh, and reports a sign-out', async () => {
    storeSession(-10);
    net.on('POST', REFRESH, json(400, { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' }));
    const c = newClient();
    const events: string[] = [];
    c.auth.onAuthStateChange((event) => events.push(event));
    const { data } = await c.auth.getSession();
    expect(data.session).toBeNull();
    expect(localStorage.getItem(KEY)).toBeNull();
    await vi.waitFor(() => expect(events).toContain('SIGNED_OUT'));
  });

  it('keeps a still-valid session when the service refuses the refresh', async () => {
    storeSession(60);
    net.on('POST', REFRESH, json(400, { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' }));
    await newClient().auth.getSession();
    expect(net.to(REFRESH)).toHaveLength(1);
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });
});

describe('two pages', () => {
  it('hear each other\'s sign-outs through the channel named after the storage key', async () => {
    storeSession(3600);
    net.on('POST', '/auth/v1/logout', new Response(null, { status: 204 }));
    const main = newClient();
    const widget = createBackendClient({ baseUrl: BASE, publicKey: 'public-key', fetch: net.fetch });
    try {
      const heard: string[] = [];
      widget.auth.onAuthStateChange((event) => heard.push(event));
      await widget.auth.getSession();
      await main.auth.signOut({ scope: 'local' });
      await vi.waitFor(() => expect(heard).toContain('SIGNED_OUT'));
      expect(net.to('/auth/v1/logout')[0]!.url.searchParams.get('scope')).toBe('local');
      expect(localStorage.getItem(KEY)).toBeNull();
    } finally {
      widget.auth.dispose?.();
    }
  });
});

describe('table requests', () => {
  it('retries a read after 503 (waiting Retry-After) and after a failed request, up to three times', async () => {
    vi.useFakeTimers({ now: Date.now() });
    net.on(
      'GET',
      '/rest/v1/organization_members',
      json(503, { message: 'warming up' }, { 'Retry-After': '2' }),
      new TypeError('Failed to fetch'),
      json(200, [{ id: 'm1' }]),
    );
    const read = newClient().from('organization_members').select('id');
    const settled = Promise.resolve(read);
    await vi.advanceTimersByTimeAsync(1999);
    expect(net.to('/rest/v1/organization_members')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(net.to('/rest/v1/organization_members')).toHaveLength(2);
    // The second failure waits 2 s (the doubling pause of the second retry).
    await vi.advanceTimersByTimeAsync(2000);
    const { data } = await settled;
    expect(data).toEqual([{ id: 'm1' }]);
    expect(net.to('/rest/v1/organization_members')).toHaveLength(3);
  });

  it('does not retry writes or procedures', async () => {
    net.on('PATCH', '/rest/v1/organizations', json(503, { message: 'warming up' }));
    net.on('POST', '/rest/v1/rpc/leave_organization', json(503, { message: 'warming up' }));
    const c = newClient();
    const update = await c.from('organizations').update({ name: 'X' }).eq('id', 'o1');
    const rpc = await c.rpc('leave_organization', {});
    expect(update.error).not.toBeNull();
    expect(rpc.error).not.toBeNull();
    expect(net.to('/rest/v1/organizations')).toHaveLength(1);
    expect(net.to('/rest/v1/rpc/leave_organization')).toHaveLength(1);
    expect(net.to('/rest/v1/organizations')[0]!.headers.get('content-profile')).toBe('public');
  });
});
