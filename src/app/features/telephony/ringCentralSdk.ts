// The vendor's client for web pages, made for one stored login: tokens in memory only,
// no browser credentials on its requests, and only servers the build allows. This module
// and the vendor's code load on first use.
import { SDK } from '@ringcentral/sdk';
import { readJwtFacts } from './credentials';
import type { RcCredentials } from './credentials';
import { ServerRefusedError, classifyRingCentralError, failureForLog, readRingCentralError } from './ringCentralErrors';
import type { RingCentralError, RingCentralPhase } from './ringCentralErrors';
import type { SubscriptionCallbacks, SubscriptionHandle } from './connection';
import { RC_DEFAULTS } from './rcSettings';

export const TELEPHONY_EVENT_FILTER = '/restapi/v1.0/account/~/extension/~/telephony/sessions';
export const PROBE_SESSION_ID = 's-0000000000000';
export const CONNECTION_WAIT_MS = 30_000;
export const REVOKE_WAIT_MS = 5_000;

/** True for an address on the build's list of telephony servers (https, or the local stand-in). */
export function serverAllowed(server: string, allowed: readonly string[] = RC_DEFAULTS.allowedServers): boolean {
  let url: URL;
  try {
    url = new URL(server);
  } catch {
    return false;
  }
  if (url.username || url.password || url.search || url.hash || (url.pathname !== '/' && url.pathname !== '')) return false;
  const loopback = url.hostname === '127.0.0.1' || url.hostname === 'localhost' || url.hostname === '[::1]';
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && loopback)) return false;
  return allowed.some((a) => {
    try {
      return new URL(a).origin === url.origin;
    } catch {
      return false;
    }
  });
}

export function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    key: (index: number) => Array.from(items.keys())[index] ?? null,
    getItem: (key: string) => (items.has(key) ? (items.get(key) as string) : null),
    setItem: (key: string, value: string) => {
      items.set(key, String(value));
    },
    removeItem: (key: string) => {
      items.delete(key);
    },
    clear: () => items.clear(),
    // Some callers list the keys the way they would list a plain object's.
    keys: () => Array.from(items.keys()),
  } as unknown as Storage;
}

export function fetchWithoutCredentials(input: RequestInfo | URL, options?: RequestInit): Promise<Response> {
  if (input instanceof Request) return fetch(new Request(input, { ...options, credentials: 'omit' }));
  return fetch(input, { ...options, credentials: 'omit' });
}

export function createRingCentralSdk(credentials: RcCredentials): SDK {
  if (!serverAllowed(credentials.server)) throw new ServerRefusedError(credentials.server);
  return new SDK({
    server: credentials.server,
    clientId: credentials.clientId,
    clientSecret: credentials.clientSecret,
    localStorage: memoryStorage(),
    fetch: fetchWithoutCredentials as typeof fetch,
    appName: 'RozevIZ',
  });
}

export type ValidationResult = { kind: 'ok'; ownerId: string; jwtExpiresAt: Date | null } | RingCentralError;

async function classified(err: unknown, phase: RingCentralPhase): Promise<RingCentralError> {
  return classifyRingCentralError(await readRingCentralError(err), phase);
}

/** Checks a new login before it is stored: sign-in, the WebSocket permission, the Call Control permission. */
export async function validateRingCentralLogin(
  credentials: RcCredentials,
  makeClient: (c: RcCredentials) => SDK = createRingCentralSdk,
): Promise<ValidationResult> {
  let client: SDK;
  try {
    client = makeClient(credentials);
  } catch (err) {
    return classified(err, 'login');
  }
  const platform = client.platform();
  let phase: RingCentralPhase = 'login';
  try {
    try {
      await platform.login({ jwt: credentials.jwt.trim() });
    } catch (err) {
      return await classified(err, 'login');
    }
    phase = 'runtime';
    const data = (await platform.auth().data()) as { owner_id?: unknown };
    const ownerId = data.owner_id == null ? '' : String(data.owner_id);
    if (!ownerId) return { kind: 'unknown', message: 'RingCentral did not say whose account this is' };
    try {
      await platform.post('/restapi/oauth/wstoken');
    } catch (err) {
      return await classified(err, 'websocket');
    }
    try {
      await platform.get(`/restapi/v1.0/account/~/telephony/sessions/${PROBE_SESSION_ID}`);
    } catch (err) {
      const status = (err as { response?: { status?: number } }).response?.status;
      // The session does not exist: 404 means the app may ask about calls at all.
      if (status !== 404) return await classified(err, 'call_control');
    }
    return { kind: 'ok', ownerId, jwtExpiresAt: readJwtFacts(credentials.jwt)?.expiresAt ?? null };
  } catch (err) {
    return classified(err, phase === 'login' ? 'login' : 'runtime');
  } finally {
    try {
      await platform.logout();
    } catch {
      /* the check is over either way */
    }
  }
}

interface WsExtension {
  ws?: { readyState: number; close(): void };
  intervalHandle?: ReturnType<typeof setInterval>;
  disable(): void;
  eventEmitter: {
    once(event: string, listener: (arg?: unknown) => void): void;
    on(event: string, listener: (arg?: unknown) => void): void;
    off(event: string, listener: (arg?: unknown) => void): void;
  };
  subscribe(filters: string[], callback: (event: unknown) => void): Promise<unknown>;
  revoke(): Promise<void>;
}

/** Opens the notification socket on a signed-in client and subscribes to the extension's calls. */
export async function openTelephonySubscription(client: unknown, callbacks: SubscriptionCallbacks): Promise<SubscriptionHandle> {
  const { Subscriptions } = await import('@ringcentral/subscriptions');
  const subscriptions = new Subscriptions({ sdk: client as SDK });
  await subscriptions.init();
  const ws = (await subscriptions.newWsExtension()) as unknown as WsExtension;
  let closed = false;
  const close = async () => {
    closed = true;
    try {
      // The revoke is a request over the socket itself: on a socket that is down it throws
      // before the client stops, and a half-open one could hold it for a minute.
      if (ws.ws?.readyState === 1) {
        let timer: ReturnType<typeof setTimeout> | undefined;
        const late = new Promise<never>((_, reject) => {
          timer = setTimeout(() => reject(new Error('RingCentral did not answer in time')), REVOKE_WAIT_MS);
        });
        await Promise.race([ws.revoke(), late]).finally(() => clearTimeout(timer));
      }
    } catch (err) {
      console.warn('RingCentral socket did not close cleanly:', failureForLog(err));
    } finally {
      // Whatever the revoke did, this client must stop recovering and let its socket go,
      // or it would reconnect by itself for the rest of the page's life.
      ws.disable();
      clearInterval(ws.intervalHandle);
      ws.ws?.close();
    }
  };
  try {
    if (ws.ws?.readyState !== 1) {
      await new Promise<void>((resolve, reject) => {
        const done = () => {
          clearTimeout(timer);
          ws.eventEmitter.off('connectionReady', onReady);
          ws.eventEmitter.off('autoRecoverError', onError);
        };
        const onReady = () => {
          done();
          resolve();
        };
        const onError = (err?: unknown) => {
          done();
          reject(err instanceof Error ? err : new Error(String(err ?? 'RingCentral socket failed')));
        };
        const timer = setTimeout(() => {
          done();
          reject(new Error('RingCentral did not answer in time'));
        }, CONNECTION_WAIT_MS);
        ws.eventEmitter.once('connectionReady', onReady);
        ws.eventEmitter.once('autoRecoverError', onError);
      });
    }
    await ws.subscribe([TELEPHONY_EVENT_FILTER], (event) => {
      if (!closed) callbacks.onNotification(event);
    });
  } catch (err) {
    await close();
    throw err;
  }
  let reported = false;
  const lost = (err?: unknown) => {
    if (closed || reported) return;
    reported = true;
    callbacks.onClosed(err instanceof Error ? err.message : undefined);
  };
  ws.eventEmitter.on('autoRecoverFailed', () => lost());
  ws.eventEmitter.on('autoRecoverError', (err) => lost(err));
  return { close };
}
