// How the page's backend client is made. This module holds the client's code and is
// fetched only when the client is first needed (client.ts), never before the first paint.
// The main window and the widget each create their own client; both keep the session
// under the same storage key, so they share it, and the auth client's broadcast channel
// (named after that key) carries each page's sign-ins and sign-outs to the other.
//
// What the client does by itself, and why we rely on it rather than wrap it:
// - it refreshes the access token every 30 s tick while the page is visible when the
//   token runs out within three ticks, and before handing out a session that is due;
// - a refresh that fails for a passing cause (no answer, 500..504, 520..530) keeps the
//   session and is retried with pauses from 200 ms, doubling, within 30 s; a refused one
//   drops the session once its access token has run out and reports a sign-out;
// - table reads (GET) are retried after a failed request or a 503/520 answer, at most
//   three times, after Retry-After or 1 s, 2 s, 4 s; writes and procedures are not.
import { createClient } from '@supabase/supabase-js';
import { backendBaseUrl, backendPublicKey } from '../../core/buildSettings';
import { backendSessionKey, readString, removeKey, writeString } from '../../core/storage';
import type { BackendClient, BackendClientOptions } from './client';

export type { BackendClient, BackendClientOptions };

// Storage that cannot be read behaves as empty instead of failing the auth client.
const guardedStorage = {
  getItem: (key: string) => readString(key),
  setItem: (key: string, value: string) => {
    writeString(key, value);
  },
  removeItem: (key: string) => {
    removeKey(key);
  },
};

export function createBackendClient({
  baseUrl = backendBaseUrl,
  publicKey = backendPublicKey,
  fetch: customFetch,
}: BackendClientOptions = {}): BackendClient {
  return createClient(baseUrl, publicKey, {
    auth: {
      storageKey: backendSessionKey(baseUrl),
      storage: guardedStorage,
      persistSession: true,
      autoRefreshToken: true,
      // Our pages are never reached through a sign-in link: a token in the address is not ours.
      detectSessionInUrl: false,
    },
    db: { schema: 'public' },
    ...(customFetch ? { global: { fetch: customFetch } } : {}),
  });
}
