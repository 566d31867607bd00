// The RingCentral section of the settings: the stored login and its state, the connect
// form (the login is checked with RingCentral before it is stored in the system's secure
// store), and what happens when a call comes in.
import { useEffect, useId, useState, type FormEvent } from 'react';
import { ShellUnavailableError } from '../../../core/bridge';
import { Icon } from '../../../core/Icon';
import { PasswordInput } from '../../components/PasswordInput';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { RingCentralNavDot } from '../settings/SettingsModal';
import {
  BUTTON_STYLES,
  ChoiceGroup,
  Disclosure,
  SETTINGS_INPUT,
  SettingsCard,
  SettingsField,
  SettingsRow,
  SettingsToggleRow,
  StatusBadge,
  type ChoiceOption,
  type StatusTone,
} from '../settings/kit';
import type { ConnectionStatus } from './connection';
import {
  clearStoredCredentials,
  daysUntil,
  fetchStoredCredentials,
  readJwtFacts,
  secureStoreErrorText,
  storeCredentials,
  type JwtFacts,
} from './credentials';
import { RC_DEFAULTS } from './rcSettings';
import { ringCentralErrorMessage } from './ringCentralErrors';
import { useRingCentralStore, type CallMode } from './ringCentralStore';
import { restartRingCentralWatch, stopRingCentralWatch } from './service';

export const JWT_WARNING_DAYS = 14;
export const FILL_IN_TEXT = 'Fill in the Client ID, the Client Secret and the JWT.';

export const CALL_MODES: readonly ChoiceOption<CallMode>[] = [
  { id: 'ask', label: 'Ask me', icon: 'help-circle', hint: 'On each call answered here, ask before recording.' },
  { id: 'always', label: 'Always', icon: 'mic', hint: 'Record when you answer on this computer, stop when the call ends.' },
  { id: 'off', label: 'Off', icon: 'circle-x', hint: 'Do not watch calls.' },
];

export function connectionBadge(mode: CallMode, status: ConnectionStatus): { text: string; tone?: StatusTone } {
  if (mode === 'off') return { text: 'Not watching calls' };
  switch (status.state) {
    case 'live':
      return { text: 'Live', tone: 'live' };
    case 'connecting':
      return { text: 'Connecting…', tone: 'busy' };
    case 'error':
      return { text: 'Not connected', tone: 'error' };
    case 'needs_reconnect':
      return { text: 'Needs to be reconnected', tone: 'error' };
    default:
      return { text: 'Not connected' };
  }
}

/** The settings item's state dot. */
export function RingCentralNavBadge() {
  const state = useRingCentralStore((s) => s.status.state);
  return <RingCentralNavDot state={state} />;
}

export function JwtExpiryNote({ facts, now = new Date() }: { facts: JwtFacts | null; now?: Date }) {
  if (!facts) return null;
  if (!facts.expiresAt) return <span className="text-slate-400">This JWT does not expire.</span>;
  const date = facts.expiresAt.toLocaleDateString(undefined, { day: 'numeric', month: 'long', year: 'numeric' });
  const days = daysUntil(facts.expiresAt, now) ?? 0;
  if (days < 0) return <span className="text-red-300">This JWT expired on {date}. Create a new one and reconnect.</span>;
  if (days <= JWT_WARNING_DAYS)
    return (
      <span className="text-amber-300">
        This JWT expires on {date} ({days} {days === 1 ? 'day' : 'days'} left). Create a new one before then and reconnect.
      </span>
    );
  return <span className="text-slate-400">JWT valid until {date}.</span>;
}

function Alert({ children }: { children: string }) {
  return (
    <p role="alert" className="flex items-start gap-2 text-sm text-red-300">
      <Icon name="triangle-alert" className="mt-0.5 h-4 w-4 shrink-0" />
      <span>{children}</span>
    </p>
  );
}

export function RingCentralSettingsPanel() {
  const userId = useAccountStore((s) => s.user?.id ?? null);
  const { mode, popup, ownDeviceId, status, setMode, setPopup, forgetDevice } = useRingCentralStore();
  const [loaded, setLoaded] = useState(false);
  const [facts, setFacts] = useState<JwtFacts | null>(null);
  const [stored, setStored] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [clientId, setClientId] = useState('');
  const [clientSecret, setClientSecret] = useState('');
  const [jwt, setJwt] = useState('');
  const [server, setServer] = useState(RC_DEFAULTS.server);
  const ids = { clientId: useId(), secret: useId(), jwt: useId(), server: useId() };

  useEffect(() => {
    let current = true;
    setLoaded(false);
    setFacts(null);
    setStored(false);
    setReadError(null);
    if (!userId) {
      setLoaded(true);
      return undefined;
    }
    fetchStoredCredentials(userId).then(
      (creds) => {
        if (!current) return;
        setStored(Boolean(creds));
        setFacts(creds ? readJwtFacts(creds.jwt) : null);
        setLoaded(true);
      },
      (err) => {
        if (!current) return;
        if (!(err instanceof ShellUnavailableError)) setReadError(secureStoreErrorText(err));
        setLoaded(true);
      },
    );
    return () => {
      current = false;
    };
  }, [userId]);

  const needsReconnect = status.state === 'needs_reconnect';
  const showForm = loaded && (!stored || needsReconnect);
  const badge = connectionBadge(mode, status);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !userId) return;
    const values = {
      clientId: clientId.trim(),
      clientSecret: clientSecret.trim(),
      jwt: jwt.trim(),
      server: server.trim() || RC_DEFAULTS.server,
    };
    if (!values.clientId || !values.clientSecret || !values.jwt) {
      setFormError(FILL_IN_TEXT);
      return;
    }
    setBusy(true);
    setFormError(null);
    try {
      const { validateRingCentralLogin } = await import('./ringCentralSdk');
      const result = await validateRingCentralLogin(values);
      if (result.kind !== 'ok') {
        setFormError(ringCentralErrorMessage(result));
        return;
      }
      try {
        await storeCredentials(userId, values);
      } catch (err) {
        setFormError(secureStoreErrorText(err));
        return;
      }
      setFacts(readJwtFacts(values.jwt));
      setStored(true);
      setReadError(null);
      setClientId('');
      setClientSecret('');
      setJwt('');
      await restartRingCentralWatch();
    } catch (err) {
      setFormError(secureStoreErrorText(err));
    } finally {
      setBusy(false);
    }
  }

  async function disconnect() {
    if (busy || !userId) return;
    setBusy(true);
    setFormError(null);
    try {
      await stopRingCentralWatch();
      await clearStoredCredentials(userId);
      setFacts(null);
      setStored(false);
    } catch (err) {
      setFormError(secureStoreErrorText(err));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="space-y-4">
      <SettingsCard
        title={
          <span className="flex items-center gap-2">
            <span className="flex h-7 w-7 items-center justify-center rounded-lg bg-accent-500/15 text-accent-300">
              <Icon name="phone" className="h-4 w-4" />
            </span>
            RingCentral
          </span>
        }
        description="Start capturing the moment you answer a broker call, and save who called with the load."
        action={
          stored ? (
            <span role="status">
              <StatusBadge tone={badge.tone}>{badge.text}</StatusBadge>
            </span>
          ) : loaded ? (
            <span role="status">
              <StatusBadge>Not set up</StatusBadge>
            </span>
          ) : null
        }
      >
        <div className="lf-settings-rows space-y-3">
          {stored && (
            <SettingsRow
              title={
                needsReconnect
                  ? 'Saved login no longer works'
                  : `Connected to RingCentral${facts?.extensionId ? ` (extension ${facts.extensionId})` : ''}`
              }
              description={needsReconnect ? undefined : <JwtExpiryNote facts={facts} />}
            >
              <button type="button" className={BUTTON_STYLES.danger} disabled={busy} onClick={() => void disconnect()}>
                Disconnect
              </button>
            </SettingsRow>
          )}
          {status.state === 'error' && mode !== 'off' && stored && status.message && <Alert>{status.message}</Alert>}
          {needsReconnect && status.message && <Alert>{status.message}</Alert>}
          {readError && <Alert>{readError}</Alert>}
          {!showForm && formError && <Alert>{formError}</Alert>}
        </div>
      </SettingsCard>

      {showForm && (
        <SettingsCard
          title={stored ? 'Reconnect RingCentral' : 'Connect RingCentral'}
          description="Paste the three values from your company's RingCentral app. They are kept in this computer's secure store, not in RozevIZ's files."
        >
          <button
            type="button"
            className="mb-4 inline-flex items-center gap-1 text-sm font-medium text-accent-300 hover:text-accent-200"
            onClick={() => useUiStore.getState().setSettingsSection('rcGuide')}
          >
            How to connect RingCentral
            <Icon name="chevron-right" className="h-4 w-4" />
          </button>
          <form className="space-y-3" onSubmit={(e) => void submit(e)} noValidate>
            <SettingsField id={ids.clientId} label="Client ID">
              <input
                id={ids.clientId}
                className={SETTINGS_INPUT}
                value={clientId}
                onChange={(e) => setClientId(e.target.value)}
                autoComplete="off"
                spellCheck={false}
              />
            </SettingsField>
            <SettingsField id={ids.secret} label="Client Secret">
              <PasswordInput
                id={ids.secret}
                className={SETTINGS_INPUT}
                value={clientSecret}
                onChange={(e) => setClientSecret(e.target.value)}
                autoComplete="off"
                spellCheck={false}
              />
            </SettingsField>
            <SettingsField id={ids.jwt} label="JWT">
              <input
                id={ids.jwt}
                type="password"
                className={`${SETTINGS_INPUT} font-mono`}
                value={jwt}
                onChange={(e) => setJwt(e.target.value)}
                autoComplete="off"
                spellCheck={false}
              />
            </SettingsField>
            <Disclosure label="Advanced">
              <SettingsField id={ids.server} label="Server URL">
                <input
                  id={ids.server}
                  className={SETTINGS_INPUT}
                  value={server}
                  onChange={(e) => setServer(e.target.value)}
                  autoComplete="off"
                  spellCheck={false}
                />
              </SettingsField>
            </Disclosure>
            {formError && <Alert>{formError}</Alert>}
            <button type="submit" className={BUTTON_STYLES.primary} disabled={busy || !userId}>
              {busy ? 'Checking…' : stored ? 'Reconnect' : 'Connect'}
            </button>
          </form>
        </SettingsCard>
      )}

      {stored && (
        <SettingsCard title="When a call comes in" description="Only calls you answer on this computer are recorded.">
          <div className="lf-settings-rows space-y-4">
            <ChoiceGroup label="Record RingCentral calls" value={mode} options={CALL_MODES} onChange={setMode} />
            <SettingsToggleRow
              title="Show a popup for calls"
              description="A small window in the corner of the screen, even when RozevIZ is minimized or in the tray."
              checked={popup}
              onChange={setPopup}
            />
            {ownDeviceId && (
              <SettingsRow
                title="This computer's RingCentral device"
                description="Remembered from an earlier call. Forget it if you moved to another phone or softphone."
              >
                <button type="button" className={BUTTON_STYLES.secondary} onClick={forgetDevice}>
                  Forget
                </button>
              </SettingsRow>
            )}
          </div>
        </SettingsCard>
      )}
    </div>
  );
}
