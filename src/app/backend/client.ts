// The page's one backend client, created on first use. Its code (createClient.ts and the
// backend's JS client) is a chunk of its own, fetched once the page has loaded: neither
// the first paint nor the page's load waits for it. The main page decides between the
// sign-in dialog and its screens from the stored session before the client exists
// (`hasStoredSession`).
import type { GoTrueClient } from '@supabase/auth-js';
import type { FunctionsClient } from '@supabase/functions-js';
import type { PostgrestClient } from '@supabase/postgrest-js';
import { loadOnce } from '../../core/loadOnce';
import { afterPageLoad } from '../../core/pageStart';
import { STORAGE_KEYS, readString } from '../../core/storage';

/** The backend's client as the pages use it: accounts, tables and procedures, server functions. */
export interface BackendClient {
  readonly auth: GoTrueClient;
  readonly from: PostgrestClient['from'];
  readonly rpc: PostgrestClient['rpc'];
  readonly functions: FunctionsClient;
}

export interface BackendClientOptions {
  baseUrl?: string;
  publicKey?: string;
  /** Tests hand in a fake network here. */
  fetch?: typeof fetch;
}

let pageClient: BackendClient | null = null;
const loadClientCode = loadOnce(() => afterPageLoad().then(() => import('./createClient')));

/** The page's client: fetches its code and creates it the first time. */
export function loadBackendClient(): Promise<BackendClient> {
  if (pageClient) return Promise.resolve(pageClient);
  // A client put in place meanwhile (tests) wins.
  return loadClientCode().then(({ createBackendClient }) => (pageClient ??= createBackendClient()));
}

/**
 * The page's client once loaded. Only for code that runs inside a session: entering one
 * (restoring it or signing in) has loaded the client.
 */
export function backendClient(): BackendClient {
  if (!pageClient) throw new Error('The backend client is not loaded yet.');
  return pageClient;
}

/**
 * Puts another client in place of the page's own (tests use a fake one); null lets the
 * next `loadBackendClient()` create a fresh real one.
 */
export function setBackendClient(client: BackendClient | null): void {
  pageClient = client;
}

/**
 * Whether this computer holds a session to restore: the signed-in marker and the
 * client's stored session are both there. Read from storage alone, so the main page can
 * choose its first screen before the client's code has arrived; `restoreSession` then
 * makes the final call.
 */
export function hasStoredSession(): boolean {
  return readString(STORAGE_KEYS.signedInMarker) !== null && readString(STORAGE_KEYS.backendSession) !== null;
}
