// The load writers and readers against a scripted network: what each sends, and that a
// failure is reported in the answer rather than thrown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBackendClient, type BackendClient } from './createClient';
import { fakeNetwork, json, type FakeNetwork } from '../../test/fakeNetwork';
import { deleteLoad, fetchLoad, fetchStatsLoads, markLoadCopied, saveLoad, setLoadOutcome } from './loads';
import { requestStreamingToken } from './api';
import { FunctionError } from './errors';

const LOADS = '/rest/v1/loads';
let net: FakeNetwork;
let client: BackendClient;

beforeEach(() => {
  localStorage.clear();
  net = fakeNetwork();
  client = createBackendClient({ baseUrl: 'https://api.example.test', publicKey: 'k', fetch: net.fetch });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  client.auth.dispose?.();
  vi.restoreAllMocks();
});

const fields = { pickup_location: 'Dallas, TX', delivery_location: 'Atlanta, GA', rate: '$2,150', miles: '781', driver_location: '' };
const call = { phone: '+1 (555) 123-4567', name: 'Sarah', direction: 'Inbound', sessionId: 's1', captureId: 'c1' };

describe('saveLoad', () => {
  it('inserts a new load with its owner, organisation and caller, and answers the new id', async () => {
    net.on('POST', LOADS, json(201, { id: 'L1' }));
    const answer = await saveLoad(client, { userId: 'u1', loadId: null, fields, confidence: { rate: 0.9 }, transcript: 't', orgId: 'o1', callContext: call });
    expect(answer).toEqual({ id: 'L1', ok: true });
    const body = net.to(LOADS)[0]!.body as Record<string, unknown>;
    expect(body).toMatchObject({
      user_id: 'u1', org_id: 'o1', caller_phone: '+15551234567', caller_name: 'Sarah', call_direction: 'inbound',
      rc_session_id: 's1', rate_usd: 2150, miles: 781, deadhead_miles: null, title: 'Dallas, TX → Atlanta, GA', transcript: 't',
    });
    expect(body).not.toHaveProperty('outcome');
  });

  it('updates by id without the insert-only columns, and carries an asked outcome', async () => {
    net.on('PATCH', LOADS, json(200, [{ id: 'L1' }]));
    const answer = await saveLoad(client, { userId: 'u1', loadId: 'L1', fields, orgId: 'o1', extra: { outcome: 'booked' }, callContext: call });
    expect(answer).toEqual({ id: 'L1', ok: true });
    const request = net.to(LOADS)[0]!;
    expect(request.url.searchParams.get('id')).toBe('eq.L1');
    expect(request.body).toMatchObject({ outcome: 'booked' });
    for (const column of ['user_id', 'org_id', 'caller_phone']) expect(request.body).not.toHaveProperty(column);
  });

  it.each([
    ['a refused update keeps its id but is not ok', 'L1', 'PATCH', { id: 'L1', ok: false }],
    ['a refused insert has no id', null, 'POST', { id: null, ok: false }],
    ['an update that changed no row (deleted meanwhile) is not ok', 'L1', 'PATCH', { id: 'L1', ok: false }, json(200, [])],
  ])('%s', async (_what, loadId, method, expected, response = json(403, { code: '42501', message: 'denied' })) => {
    net.on(method, LOADS, response);
    expect(await saveLoad(client, { userId: 'u1', loadId, fields })).toEqual(expected);
  });

  it('sends a new load with its key; when an earlier insert with that key landed, updates that row instead of adding one', async () => {
    net.on('POST', LOADS, json(201, { id: 'L1' }), json(409, { code: '23505', message: 'duplicate key value violates unique constraint' }));
    net.on('PATCH', LOADS, json(200, [{ id: 'L1' }]));
    const input = { userId: 'u1', loadId: null, clientKey: 'k-1', fields, orgId: 'o1', extra: { outcome: 'booked' }, callContext: call };
    expect(await saveLoad(client, input)).toEqual({ id: 'L1', ok: true });
    expect(await saveLoad(client, input)).toEqual({ id: 'L1', ok: true });
    const [insert, again, update] = net.to(LOADS);
    expect(insert!.body).toMatchObject({ client_key: 'k-1', user_id: 'u1' });
    expect(again!.body).toMatchObject({ client_key: 'k-1' });
    expect(update!.method).toBe('PATCH');
    expect(update!.url.searchParams.get('client_key')).toBe('eq.k-1');
    expect(update!.body).toMatchObject({ outcome: 'booked', pickup_location: 'Dallas, TX' });
    for (const column of ['user_id', 'org_id', 'caller_phone', 'client_key']) expect(update!.body).not.toHaveProperty(column);
  });

  it('answers at once without a client or a user', async () => {
    expect(await saveLoad(client, { userId: null, loadId: null, fields })).toEqual({ id: null, ok: false });
    expect(await saveLoad(null, { userId: 'u1', loadId: 'L1', fields })).toEqual({ id: null, ok: false });
    expect(net.requests).toHaveLength(0);
  });
});

describe('the other load calls', () => {
  it('refuses an unknown outcome without a request', async () => {
    expect(await setLoadOutcome(client, 'L1', 'won')).toBe(false);
    expect(net.requests).toHaveLength(0);
  });

  it('stamps the first copy only on a row whose copied_at is still empty', async () => {
    net.on('PATCH', LOADS, json(204, undefined));
    expect(await markLoadCopied(client, 'L1')).toBe(true);
    expect(net.to(LOADS)[0]!.url.searchParams.get('copied_at')).toBe('is.null');
  });

  it('reports read and delete failures as empty answers; the statistics read raises the backend text', async () => {
    net.on('GET', LOADS, json(400, { message: 'bad column', hint: 'check it' }));
    net.on('DELETE', LOADS, json(500, { message: 'down' }));
    expect(await fetchLoad(client, 'L1')).toBeNull();
    expect(await deleteLoad(client, 'L1')).toBe(false);
    await expect(fetchStatsLoads(client, 'u1')).rejects.toThrow('bad column — check it');
  });
});

describe('requestStreamingToken', () => {
  const TOKEN = '/functions/v1/deepgram-token';

  it('answers the token and capture id and sends the source', async () => {
    net.on('POST', TOKEN, json(200, { access_token: 'tok', capture_id: 'cap' }));
    expect(await requestStreamingToken('mixed', client)).toEqual({ token: 'tok', captureId: 'cap' });
    expect(net.to(TOKEN)[0]!.body).toEqual({ source: 'mixed' });
  });

  it.each([
    ['an answer without a token', json(200, { capture_id: 'cap' }), undefined],
    ['a refused call', json(401, { error: 'Please sign in again.' }), 401],
  ])('rejects %s with the function error', async (_what, answer, status) => {
    net.on('POST', TOKEN, answer);
    const error = await requestStreamingToken(null, client).catch((err: unknown) => err);
    expect(error).toBeInstanceOf(FunctionError);
    expect((error as FunctionError).status).toBe(status);
  });
});
