// One live connection to the telephony service: sign in with the stored login, subscribe
// to the extension's call events, and keep it up through drops and sleep. A login the
// service refuses is not retried until the dispatcher enters a working one.
import {
  classifyRingCentralError,
  connectionErrorText,
  failureForLog,
  isAuthFailure,
  readRingCentralError,
  ringCentralErrorMessage,
} from './ringCentralErrors';
import type { RingCentralPhase } from './ringCentralErrors';

export type ConnectionState = 'off' | 'connecting' | 'live' | 'error' | 'needs_reconnect';
export interface ConnectionStatus {
  state: ConnectionState;
  message?: string;
}

/** A signed-in handle made from one stored login (see storedJwtAuth). */
export interface StoredJwtAuth {
  ownerId: string | null;
  getSdk(): Promise<unknown>;
  logout(): Promise<void>;
}

export interface SubscriptionHandle {
  close(): Promise<void> | void;
}

export interface SubscriptionCallbacks {
  onNotification(notification: unknown): void;
  onClosed(reason?: string): void;
}

export const RETRY_BASE_MS = 2_000;
export const RETRY_CAP_MS = 60_000;
export const TICK_MS = 15_000;
export const SLEEP_GAP_MS = 45_000;

export function reconnectDelay(attempt: number, random: () => number = Math.random): number {
  return Math.round(Math.min(RETRY_CAP_MS, RETRY_BASE_MS * 2 ** attempt) * (0.8 + 0.4 * random()));
}

export interface ConnectionManagerOptions {
  loadAuth(): Promise<StoredJwtAuth | null>;
  connect(client: unknown, callbacks: SubscriptionCallbacks): Promise<SubscriptionHandle>;
  onStatus(status: ConnectionStatus): void;
  onConnected?(auth: StoredJwtAuth): void;
  onNotification?(notification: unknown, auth: StoredJwtAuth): void;
  random?: () => number;
  now?: () => number;
}

export function createConnectionManager(options: ConnectionManagerOptions) {
  const random = options.random ?? Math.random;
  const now = options.now ?? Date.now;
  let enabled = false;
  let generation = 0;
  let failures = 0;
  let subscription: SubscriptionHandle | null = null;
  let auth: StoredJwtAuth | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let tickTimer: ReturnType<typeof setInterval> | null = null;
  let lastTick = 0;
  let status: ConnectionStatus = { state: 'off' };

  const setStatus = (next: ConnectionStatus) => {
    status = next;
    options.onStatus(next);
  };

  const closeQuietly = async (sub: SubscriptionHandle | null) => {
    try {
      await sub?.close();
    } catch {
      /* a subscription that will not close is gone for us anyway */
    }
  };
  const logoutQuietly = async (a: StoredJwtAuth | null) => {
    try {
      await a?.logout();
    } catch {
      /* ignored: the tokens live in memory only */
    }
  };

  const tearDown = async () => {
    const sub = subscription;
    const a = auth;
    subscription = null;
    auth = null;
    await Promise.all([closeQuietly(sub), logoutQuietly(a)]);
  };

  const onOnline = () => {
    if (enabled && status.state !== 'live') reconnectNow();
  };

  const clearTimers = () => {
    if (retryTimer) clearTimeout(retryTimer);
    if (tickTimer) clearInterval(tickTimer);
    retryTimer = null;
    tickTimer = null;
    window.removeEventListener('online', onOnline);
  };

  const disable = () => {
    enabled = false;
    clearTimers();
  };

  const fail = (message: string) => {
    if (!enabled) return;
    const sub = subscription;
    subscription = null;
    void closeQuietly(sub);
    setStatus({ state: 'error', message });
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void connect();
    }, reconnectDelay(failures, random));
    failures += 1;
  };

  const reconnectNow = () => {
    if (!enabled) return;
    failures = 0;
    void connect();
  };

  const tick = () => {
    const t = now();
    const gap = t - lastTick;
    lastTick = t;
    if (enabled && gap > SLEEP_GAP_MS) {
      console.info(`RingCentral: the computer was asleep for ~${Math.round(gap / 1000)}s, reconnecting.`);
      reconnectNow();
    }
  };

  async function connect(): Promise<void> {
    const mine = ++generation;
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = null;
    const stale = () => !enabled || mine !== generation;
    await tearDown();
    if (stale()) return;
    setStatus({ state: 'connecting' });
    let phase: RingCentralPhase = 'login';
    let held: StoredJwtAuth | null = null;
    let sub: SubscriptionHandle | null = null;
    try {
      const loaded = await options.loadAuth();
      if (stale()) {
        await logoutQuietly(loaded);
        return;
      }
      if (!loaded) {
        disable();
        setStatus({ state: 'off' });
        return;
      }
      held = loaded;
      auth = loaded;
      const client = await loaded.getSdk();
      if (stale()) {
        if (auth === loaded) auth = null;
        await logoutQuietly(loaded);
        return;
      }
      phase = 'runtime';
      options.onConnected?.(loaded);
      sub = await options.connect(client, {
        onNotification: (n) => {
          if (mine === generation) options.onNotification?.(n, loaded);
        },
        onClosed: (reason) => {
          if (mine !== generation || !enabled) return;
          console.warn('RingCentral connection closed:', reason ?? '(no reason given)');
          fail(reason ? `Connection lost: ${reason}` : 'Connection lost');
        },
      });
      if (stale()) {
        await closeQuietly(sub);
        if (auth === loaded) {
          auth = null;
          await logoutQuietly(loaded);
        }
        return;
      }
      subscription = sub;
      failures = 0;
      setStatus({ state: 'live' });
    } catch (err) {
      if (stale()) {
        if (held && auth === held) auth = null;
        await logoutQuietly(held);
        return;
      }
      console.error('RingCentral connect failed:', failureForLog(err));
      const info = await readRingCentralError(err);
      const kind = classifyRingCentralError(info, phase);
      if (stale()) return;
      if (isAuthFailure(kind.kind)) {
        await tearDown();
        // A stop or a newer start during the sign-out owns the status and the timers now.
        if (stale()) return;
        disable();
        setStatus({ state: 'needs_reconnect', message: ringCentralErrorMessage(kind) });
        return;
      }
      fail(connectionErrorText(err));
    }
  }

  return {
    start() {
      if (enabled) return;
      enabled = true;
      failures = 0;
      lastTick = now();
      tickTimer = setInterval(tick, TICK_MS);
      window.addEventListener('online', onOnline);
      void connect();
    },
    async stop() {
      enabled = false;
      const mine = ++generation;
      clearTimers();
      await tearDown();
      if (mine === generation) setStatus({ state: 'off' });
    },
    status: () => status,
  };
}
