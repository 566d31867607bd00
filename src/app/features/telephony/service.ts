// The page's one telephony service: the connection, its event parser and the auto-capture.
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { captureControl, createAutoCapture } from './autoCapture';
import type { CaptureControl } from './autoCapture';
import { createConnectionManager } from './connection';
import type { StoredJwtAuth, SubscriptionCallbacks, SubscriptionHandle } from './connection';
import { fetchStoredCredentials } from './credentials';
import type { RcCredentials } from './credentials';
import { useRingCentralStore } from './ringCentralStore';
import { createTelephonyEventParser } from './telephonyEvents';

export const RECONNECT_NOTICE_ID = 'rc-reconnect';

export async function loadStoredAuth({
  userId,
  getCredentials = fetchStoredCredentials,
}: {
  userId: string | null | undefined;
  getCredentials?: (userId: string) => Promise<RcCredentials | null>;
}): Promise<StoredJwtAuth | null> {
  if (!userId) return null;
  try {
    const credentials = await getCredentials(userId);
    if (!credentials) return null;
    const { createStoredJwtAuth } = await import('./storedJwtAuth');
    return createStoredJwtAuth(credentials);
  } catch (err) {
    console.warn('RingCentral: could not read the stored login:', err instanceof Error ? err.message : 'secure store unavailable');
    return null;
  }
}

async function openSubscription(client: unknown, callbacks: SubscriptionCallbacks): Promise<SubscriptionHandle> {
  const { openTelephonySubscription } = await import('./ringCentralSdk');
  return openTelephonySubscription(client, callbacks);
}

export function watchWanted(): boolean {
  return Boolean(useAccountStore.getState().user?.id) && useRingCentralStore.getState().mode !== 'off';
}

export function createRingCentralService({
  capture = captureControl,
  loadAuth = () => loadStoredAuth({ userId: useAccountStore.getState().user?.id }),
  connect = openSubscription,
}: {
  capture?: CaptureControl;
  loadAuth?: () => Promise<StoredJwtAuth | null>;
  connect?: (client: unknown, callbacks: SubscriptionCallbacks) => Promise<SubscriptionHandle>;
} = {}) {
  const autoCapture = createAutoCapture(capture);
  let parser = createTelephonyEventParser({ ownerId: '' });
  const watcher = createConnectionManager({
    loadAuth,
    connect,
    onStatus: (status) => {
      useRingCentralStore.getState().setStatus(status);
      const ui = useUiStore.getState();
      if (status.state === 'needs_reconnect') {
        ui.showNotice({
          kind: 'error',
          id: RECONNECT_NOTICE_ID,
          message: `RingCentral needs to be reconnected. ${status.message ?? ''}`.trim(),
          action: { label: 'Open Settings', run: () => useUiStore.getState().openSettings('ringcentral') },
        });
      } else if (status.state === 'live' || status.state === 'off') {
        ui.dismissNotice(RECONNECT_NOTICE_ID);
      }
    },
    onConnected: (auth) => {
      parser = createTelephonyEventParser({ ownerId: auth.ownerId ?? '' });
    },
    onNotification: (notification) => {
      for (const event of parser.handle(notification)) autoCapture.handle(event);
    },
  });
  return {
    watcher,
    autoCapture,
    async setEnabled(on: boolean) {
      if (on) watcher.start();
      else {
        autoCapture.reset();
        await watcher.stop();
      }
    },
  };
}

export type RingCentralService = ReturnType<typeof createRingCentralService>;

let service: RingCentralService | null = null;

export function getRingCentralService(): RingCentralService {
  if (!service) service = createRingCentralService();
  return service;
}

export function answerCallPrompt(yes: boolean): void {
  getRingCentralService().autoCapture.answer(yes);
}

export async function restartRingCentralWatch(): Promise<void> {
  const s = getRingCentralService();
  await s.watcher.stop();
  s.autoCapture.reset();
  if (watchWanted()) s.watcher.start();
}

export async function stopRingCentralWatch(): Promise<void> {
  const s = getRingCentralService();
  await s.watcher.stop();
  s.autoCapture.reset();
}

export function resetRingCentralServiceForTests(): void {
  service = null;
}
