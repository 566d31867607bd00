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
//
// The client is put together from the backend project's separately published packages for
// the three services the pages call (auth, tables and procedures, server functions), as
// its all-in-one package does, without the realtime and storage clients that package
// always creates and that nothing here uses.
import { AuthClient } from '@supabase/auth-js';
import { FunctionsClient } from '@supabase/functions-js';
import { PostgrestClient } from '@supabase/postgrest-js';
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

/**
 * A fetch that sends the public key as `apikey` and the signed-in user's access token (the
 * public key while nobody is signed in) as the bearer, unless the request names its own.
 */
function fetchWithAuth(publicKey: string, accessToken: () => Promise<string | null>, customFetch?: typeof fetch): typeof fetch {
  return async (input, init) => {
    const token = (await accessToken()) ?? publicKey;
    const headers = new Headers(init?.headers);
    if (!headers.has('apikey')) headers.set('apikey', publicKey);
    if (!headers.has('Authorization')) headers.set('Authorization', `Bearer ${token}`);
    return (customFetch ?? fetch)(input, { ...init, headers });
  };
}

export function createBackendClient({
  baseUrl = backendBaseUrl,
  publicKey = backendPublicKey,
  fetch: customFetch,
}: BackendClientOptions = {}): BackendClient {
  const root = new URL(baseUrl.endsWith('/') ? baseUrl : `${baseUrl}/`);
  const auth = new AuthClient({
    url: new URL('auth/v1', root).href,
    headers: { Authorization: `Bearer ${publicKey}`, apikey: publicKey },
    storageKey: backendSessionKey(baseUrl),
    storage: guardedStorage,
    persistSession: true,
    autoRefreshToken: true,
    // Our pages are never reached through a sign-in link: a token in the address is not ours.
    detectSessionInUrl: false,
    ...(customFetch ? { fetch: customFetch } : {}),
  });
  const authedFetch = fetchWithAuth(
    publicKey,
    async () => (await auth.getSession()).data.session?.access_token ?? null,
    customFetch,
  );
  const rest = new PostgrestClient(new URL('rest/v1', root).href, { schema: 'public', fetch: authedFetch });
  const functionsUrl = new URL('functions/v1', root).href;
  return {
    auth,
    from: rest.from.bind(rest),
    rpc: rest.rpc.bind(rest),
    // A new one per use, as the all-in-one client does, so a call's own headers never stay.
    get functions() {
      return new FunctionsClient(functionsUrl, { customFetch: authedFetch });
    },
  };
}
