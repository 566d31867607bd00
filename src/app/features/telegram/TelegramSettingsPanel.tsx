// The Telegram section of the settings: connect a chat through the bot link, wait for the
// chat to press Start (reading the link's state every few seconds and when the window
// comes back into focus, for at most ten minutes), show whom loads go to, disconnect.
import { useEffect } from 'react';
import { Icon } from '../../../core/Icon';
import { BUTTON_STYLES, SettingsCard, StatusBadge } from '../settings/kit';
import { useTelegramStore } from './telegramStore';

export const TELEGRAM_POLL_MS = 3000;
export const TELEGRAM_WAIT_MS = 600_000;

function useLinkWatch(waiting: boolean): void {
  // Each time the section is shown.
  useEffect(() => {
    void useTelegramStore.getState().refresh();
  }, []);
  useEffect(() => {
    if (!waiting) return undefined;
    const poll = () => void useTelegramStore.getState().refresh();
    const timer = window.setInterval(poll, TELEGRAM_POLL_MS);
    const bound = window.setTimeout(() => useTelegramStore.getState().stopWaiting(), TELEGRAM_WAIT_MS);
    window.addEventListener('focus', poll);
    return () => {
      window.clearInterval(timer);
      window.clearTimeout(bound);
      window.removeEventListener('focus', poll);
    };
  }, [waiting]);
}

export function TelegramSettingsPanel() {
  const { connected, username, waiting, busy, error } = useTelegramStore();
  useLinkWatch(waiting);
  const { connect, disconnect } = useTelegramStore.getState();

  let badge;
  let body;
  if (connected) {
    badge = <StatusBadge tone="live">Connected</StatusBadge>;
    body = (
      <>
        <p className="text-sm leading-relaxed text-slate-300">
          Sending to {username ? <strong className="font-semibold text-slate-100">@{username}</strong> : 'your Telegram'}. Only your own
          loads are sent, never your teammates&apos;.
        </p>
        <button type="button" className={`${BUTTON_STYLES.secondary} mt-4`} disabled={busy} onClick={() => void disconnect()}>
          <Icon name="circle-x" className="h-4 w-4" />
          Disconnect
        </button>
      </>
    );
  } else if (waiting) {
    badge = <StatusBadge tone="busy">Waiting for Telegram…</StatusBadge>;
    body = (
      <>
        <p className="text-sm leading-relaxed text-slate-300">
          Telegram should have opened. Press Start in the chat with our bot, and this page will update.
        </p>
        <button type="button" className={`${BUTTON_STYLES.primary} mt-4`} disabled={busy} onClick={() => void connect()}>
          <Icon name="external-link" className="h-4 w-4" />
          Open Telegram again
        </button>
      </>
    );
  } else {
    badge = <StatusBadge tone="idle">Not connected</StatusBadge>;
    body = (
      <>
        <p className="text-sm leading-relaxed text-slate-300">Connect opens our bot in Telegram. Press Start there and you are done.</p>
        <button type="button" className={`${BUTTON_STYLES.primary} mt-4`} disabled={busy} onClick={() => void connect()}>
          <Icon name="external-link" className="h-4 w-4" />
          Connect Telegram
        </button>
      </>
    );
  }

  return (
    <SettingsCard
      title="Loads in Telegram"
      description="When a call ends, our bot sends you the driver message for the load, ready to forward to your driver."
      action={badge}
    >
      <div aria-live="polite">{body}</div>
      {error ? (
        <p role="alert" className="mt-4 rounded-lg border border-red-400/30 bg-red-500/10 px-3 py-2 text-sm text-red-300">
          {error}
        </p>
      ) : null}
    </SettingsCard>
  );
}

export default TelegramSettingsPanel;
