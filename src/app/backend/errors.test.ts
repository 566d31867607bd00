import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callEdgeFunction, changePassword, deleteAccount, fetchSessionStatus, isStaffUser } from './api';
import { createBackendClient, type BackendClient } from './createClient';
import { FunctionError, serverErrorText, withServerReason } from './errors';
import { fakeNetwork, fakeSession, json, type FakeNetwork } from '../../test/fakeNetwork';

describe('serverErrorText', () => {
  const plain = (length: number) => 'A'.repeat(length - 1) + '.';

  it.each([
    ['a plain sentence of exactly 140 characters', plain(140), plain(140)],
    ['one of 141 characters', plain(141), null],
    ['blanks around it are trimmed', '  Rate limit reached.  ', 'Rate limit reached.'],
    ['an empty text', '   ', null],
    ['a curly brace', 'Bad input {"field":1}', null],
    ['"undefined"', 'Cannot read undefined value', null],
    ['an address', 'See https://example.test for more', null],
    ['a status code 404', 'Server said 404', null],
    ['a status code 503 at the start', '503 Service Unavailable', null],
    ['a longer number such as 4040', 'Ticket 4040 is closed', 'Ticket 4040 is closed'],
    ['a two-digit number', 'Try again in 60 seconds', 'Try again in 60 seconds'],
    ['the client\'s own text', 'Edge Function returned a non-2xx status code', null],
    ['a fetch failure', 'TypeError: Failed to fetch', null],
    ['"Error:" as a word', 'Error: boom', null],
    ['a stack frame', 'boom at render (main.js:10:4)', null],
    ['the word null', 'value was null', null],
    ['"nullable" is not the word null', 'Field is nullable here', 'Field is nullable here'],
  ])('%s', (_what, input, expected) => {
    expect(serverErrorText(input)).toBe(expected);
  });

  it('reads the message of an error and ignores anything else', () => {
    expect(serverErrorText(new FunctionError('Too many requests today', 429))).toBe('Too many requests today');
    expect(serverErrorText({ message: 'Plain words' })).toBe('Plain words');
    expect(serverErrorText(42)).toBeNull();
    expect(serverErrorText(null)).toBeNull();
  });
});

describe('withServerReason', () => {
  it.each([
    ['Could not save.', 'The load is locked', 'Could not save. The load is locked.'],
    ['Could not save.', 'Is the load locked?', 'Could not save. Is the load locked?'],
    ['Could not save.', 'Locked!', 'Could not save. Locked!'],
    ['Could not save.', '   ', 'Could not save.'],
    ['Could not save.', 'HTTP 500', 'Could not save.'],
  ])('%s + %j', (sentence, reason, expected) => {
    expect(withServerReason(sentence, reason)).toBe(expected);
  });
});

describe('server functions through the real client', () => {
  let net: FakeNetwork;
  let client: BackendClient;

  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    net = fakeNetwork();
    client = createBackendClient({ baseUrl: 'https://api.example.test', publicKey: 'public-key', fetch: net.fetch });
  });
  afterEach(() => {
    client.auth.dispose?.();
    vi.restoreAllMocks();
  });

  async function failure(promise: Promise<unknown>): Promise<FunctionError> {
    const err = await promise.then(
      () => null,
      (e: unknown) => e,
    );
    expect(err).toBeInstanceOf(FunctionError);
    return err as FunctionError;
  }

  it('sends the public key while nobody is signed in, and posts JSON', async () => {
    net.on('POST', '/functions/v1/echo', json(200, { fine: true }));
    await expect(callEdgeFunction('echo', { a: 1 }, undefined, client)).resolves.toEqual({ fine: true });
    const [request] = net.to('/functions/v1/echo');
    expect(request!.headers.get('apikey')).toBe('public-key');
    expect(request!.headers.get('authorization')).toBe('Bearer public-key');
    expect(request!.body).toEqual({ a: 1 });
  });

  it('takes the message from the answer\'s error field and keeps the status', async () => {
    net.on('POST', '/functions/v1/extract', json(429, { error: 'Slow down a little' }));
    const err = await failure(callEdgeFunction('extract', {}, undefined, client));
    expect(err.message).toBe('Slow down a little');
    expect(err.status).toBe(429);
  });

  it('falls back to the client\'s own text, which the filter refuses, for an answer without JSON', async () => {
    net.on('POST', '/functions/v1/extract', new Response('upstream exploded', { status: 500 }));
    const err = await failure(callEdgeFunction('extract', {}, undefined, client));
    expect(err.status).toBe(500);
    expect(err.message).not.toBe('');
    expect(serverErrorText(err)).toBeNull();
  });

  it('has no status when the request could not be sent', async () => {
    net.on('POST', '/functions/v1/extract', new TypeError('Failed to fetch'));
    const err = await failure(callEdgeFunction('extract', {}, undefined, client));
    expect(err.status).toBeUndefined();
    expect(serverErrorText(err)).toBeNull();
  });

  it('refuses a deletion answer other than "deleted" with "Request failed" and no status', async () => {
    net.on('POST', '/functions/v1/delete-account', json(200, { outcome: 'queued' }));
    const err = await failure(deleteAccount(client));
    expect(err.message).toBe('Request failed');
    expect(err.status).toBeUndefined();
    expect(net.to('/functions/v1/delete-account')[0]!.body).toEqual({ confirm: 'DELETE' });
  });

  it('uses the error text of a successful answer that lacks the needed field', async () => {
    net.on('POST', '/functions/v1/delete-account', json(200, { error: 'Transfer your organization first' }));
    const err = await failure(deleteAccount(client));
    expect(err.message).toBe('Transfer your organization first');
    expect(err.status).toBeUndefined();
  });

  it('counts only an exact true as staff', async () => {
    net.on('POST', '/functions/v1/staff', json(200, { staff: 'yes' }), json(200, { staff: true }), json(403, { error: 'no' }));
    expect(await isStaffUser(client)).toBe(false);
    expect(await isStaffUser(client)).toBe(true);
    expect(await isStaffUser(client)).toBe(false);
    expect(net.to('/functions/v1/staff')[0]!.body).toEqual({ action: 'me' });
  });
});

describe('fetchSessionStatus', () => {
  let net: FakeNetwork;
  let client: BackendClient;
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    net = fakeNetwork();
    client = createBackendClient({ baseUrl: 'https://api.example.test', publicKey: 'k', fetch: net.fetch });
  });
  afterEach(() => {
    client.auth.dispose?.();
    vi.restoreAllMocks();
  });

  it.each([
    ['"replaced"', json(200, 'replaced'), 'replaced'],
    ['"ended"', json(200, 'ended'), 'ended'],
    ['any other text', json(200, 'fine'), 'active'],
    ['an error coded session_replaced', json(400, { code: 'session_replaced', message: 'x' }), 'replaced'],
    ['an error coded session_ended', json(400, { code: 'session_ended', message: 'x' }), 'ended'],
    ['another error', json(500, { code: 'XX000', message: 'broken' }), null],
    ['no answer at all', new TypeError('Failed to fetch'), null],
  ])('%s gives %s', async (_what, answer, expected) => {
    net.on('POST', '/rest/v1/rpc/session_status', answer);
    expect(await fetchSessionStatus(client)).toBe(expected);
  });
});

describe('changePassword', () => {
  let net: FakeNetwork;
  let client: BackendClient;
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    net = fakeNetwork();
  });
  afterEach(() => {
    client.auth.dispose?.();
    vi.restoreAllMocks();
  });

  it('sets the password with the user\'s own token and passes the service\'s message on', async () => {
    const session = fakeSession(3600);
    localStorage.setItem('sb-api-auth-token', JSON.stringify(session));
    client = createBackendClient({ baseUrl: 'https://api.example.test', publicKey: 'k', fetch: net.fetch });
    net.on(
      'PUT',
      '/auth/v1/user',
      json(200, session.user),
      json(422, { error_code: 'same_password', msg: 'New password should be different from the old password.' }),
    );
    expect(await changePassword('secret2', client)).toEqual({ ok: true });
    const [request] = net.to('/auth/v1/user');
    expect(request!.headers.get('authorization')).toBe(`Bearer ${session.access_token}`);
    expect(request!.body).toMatchObject({ password: 'secret2' });
    expect(await changePassword('secret2', client)).toEqual({
      ok: false,
      error: 'New password should be different from the old password.',
    });
  });

  it('fails without a session, without a request', async () => {
    client = createBackendClient({ baseUrl: 'https://api.example.test', publicKey: 'k', fetch: net.fetch });
    const result = await changePassword('secret2', client);
    expect(result.ok).toBe(false);
    expect(net.to('/auth/v1/user')).toHaveLength(0);
  });
});
