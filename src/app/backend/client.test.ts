// The page's client handle: created once on first load, shared by callers that ask at the
// same time, and the stored-session check the first screen is chosen by.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { STORAGE_KEYS } from '../../core/storage';
import { backendClient, hasStoredSession, loadBackendClient, setBackendClient, type BackendClient } from './client';

beforeEach(() => {
  localStorage.clear();
  setBackendClient(null);
});
afterEach(() => setBackendClient(null));

describe('loadBackendClient', () => {
  it('creates one client for callers asking at once, and backendClient() answers it only once loaded', async () => {
    expect(() => backendClient()).toThrow('The backend client is not loaded yet.');
    const [a, b] = await Promise.all([loadBackendClient(), loadBackendClient()]);
    expect(a).toBe(b);
    expect(typeof a.auth.getSession).toBe('function');
    expect(backendClient()).toBe(a);
    expect(await loadBackendClient()).toBe(a);
  });

  it('answers a client put in place while the code was still arriving', async () => {
    const loading = loadBackendClient();
    const fake = { fake: true } as unknown as BackendClient;
    setBackendClient(fake);
    expect(await loading).toBe(fake);
    expect(backendClient()).toBe(fake);
  });
});

it.each([
  [false, null, null],
  [false, '1', null],
  [false, null, '{"access_token":"a"}'],
  [true, '1', '{"access_token":"a"}'],
])('a stored session to restore is %s with the marker %j and the session %j', (expected, marker, session) => {
  if (marker !== null) localStorage.setItem(STORAGE_KEYS.signedInMarker, marker);
  if (session !== null) localStorage.setItem(STORAGE_KEYS.backendSession, session);
  expect(hasStoredSession()).toBe(expected);
});
