// Every way out of a signed-in session: the one sign-out sequence, the session watch
// that applies the one-computer rule while the page runs, and the session end that keeps
// its reason for the sign-in dialog.
import { emitEvent, fromWindow, listenEvent } from '../../core/bridge';
import { SESSION_CHECK_INTERVAL_MS } from '../../core/constants';
import { SESSION_EVENTS, type SessionEndReason } from '../../core/events';
import { fetchSessionStatus } from '../backend/api';
import { loadBackendClient } from '../backend/client';
import { useAccountStore } from '../stores/accountStore';
import { useUiStore } from '../stores/uiStore';
import { signOutHook } from './signOutHooks';

let runningSignOut: Promise<void> | null = null;
let runningCheck: Promise<void> | null = null;
// Departures the user asked for that have not reached the sign-out sequence yet (an
// account deletion waiting for the server).
let voluntaryDepartures = 0;

/** True while the sign-out sequence runs. */
export function isSigningOut(): boolean {
  return runningSignOut !== null;
}

// A session end reported while the user is leaving anyway is no news to them: showing
// "Your session has ended" after they signed out or deleted the account would be wrong.
function leaving(): boolean {
  return runningSignOut !== null || voluntaryDepartures > 0;
}

/**
 * Marks a departure the user asked for (an account deletion) before its first request
 * goes out, so that session ends reported meanwhile are not taken as news. Call the
 * returned function once the departure is over or has failed.
 */
export function beginVoluntarySignOut(): () => void {
  voluntaryDepartures += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    voluntaryDepartures -= 1;
  };
}

async function runSignOutSequence(): Promise<void> {
  const ui = useUiStore.getState();
  ui.closeModal();
  if (useUiStore.getState().outcomePrompt) ui.answerOutcome('pending');

  try {
    await signOutHook('releaseCapture')();
  } catch (err) {
    console.error('Releasing the capture before sign-out failed:', err);
  }

  // Each later step runs even when an earlier one failed: this computer must end up
  // signed out and on the capture screen whatever the server said.
  try {
    await useAccountStore.getState().signOut();
  } catch (err) {
    console.error('Sign out error:', err);
  }
  try {
    signOutHook('resetTeamConsole')();
  } catch (err) {
    console.error('Resetting the team console failed:', err);
  }
  useUiStore.getState().setAppMode('capture');
  useUiStore.getState().setAdminSection('overview');
  // Last, so that a notice raised by the steps above goes too: nothing of this user's
  // session stays on screen for the next one.
  useUiStore.getState().dismissNotice();
}

/** Runs the sign-out sequence, or answers the one already running. Never rejects. */
export function signOutOfApp(): Promise<void> {
  if (runningSignOut) return runningSignOut;
  // Marked as running before its first step, so that anything its steps set off sees it.
  const sequence = Promise.resolve()
    .then(runSignOutSequence)
    .catch((err: unknown) => {
      console.error('Sign out error:', err);
    })
    .finally(() => {
      if (runningSignOut === sequence) runningSignOut = null;
    });
  runningSignOut = sequence;
  return sequence;
}

/** Ends the session for a reason the sign-in dialog explains, unless the user is leaving anyway. */
export function endSession(reason: SessionEndReason): Promise<void> {
  if (leaving()) return runningSignOut ?? Promise.resolve();
  useAccountStore.getState().setEndedReason(reason);
  return signOutOfApp();
}

/** One session check, or the one already running. */
export function checkSession(): Promise<void> {
  if (runningCheck) return runningCheck;
  const check = (async () => {
    const user = useAccountStore.getState().user;
    if (!user) return;
    const status = await fetchSessionStatus();
    // Only about the very user the check started with: not after a sign-out or a switch.
    if ((status === 'replaced' || status === 'ended') && useAccountStore.getState().user === user) {
      await endSession(status);
    }
  })()
    .catch((err: unknown) => {
      console.error('Session check failed:', err);
    })
    .finally(() => {
      if (runningCheck === check) runningCheck = null;
    });
  runningCheck = check;
  return check;
}

/** Starts the session watch; gives the function that stops it. */
export function startSessionWatch(): () => void {
  let stopped = false;
  const timer = setInterval(() => void checkSession(), SESSION_CHECK_INTERVAL_MS);
  const onFocus = () => void checkSession();
  const onVisibility = () => {
    if (document.visibilityState === 'visible') void checkSession();
  };
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisibility);

  // A session the client dropped (a refused refresh, here or in the widget's page) ends
  // this one. The store's own local sign-outs happen with no user or inside the sequence;
  // the one-turn wait lets a sequence that is just starting claim the report. Heard from
  // as soon as the client exists (its code arrives after the first paint).
  let authSubscription: { unsubscribe(): void } | null = null;
  void loadBackendClient().then(
    (client) => {
      if (stopped) return;
      authSubscription = client.auth.onAuthStateChange((event) => {
        if (event !== 'SIGNED_OUT') return;
        if (!useAccountStore.getState().user || leaving()) return;
        setTimeout(() => {
          if (!stopped && useAccountStore.getState().user && !leaving()) void endSession('ended');
        }, 0);
      }).data.subscription;
    },
    (err: unknown) => console.error('Loading the backend client failed:', err),
  );

  const unsubscribeStore = useAccountStore.subscribe((state, previous) => {
    if (state.endedReason && state.endedReason !== previous.endedReason) {
      void emitEvent(SESSION_EVENTS.ended, state.endedReason);
    }
    if (!previous.user && state.user) void emitEvent(SESSION_EVENTS.started);
  });

  let unlisten: (() => void) | null = null;
  void listenEvent(SESSION_EVENTS.check, (_payload, record) => {
    // Only the widget asks: it does so when its own token request was refused.
    if (fromWindow(record, 'widget')) void checkSession();
  }).then((stop) => {
    if (stopped) stop?.();
    else unlisten = stop;
  });

  return () => {
    stopped = true;
    clearInterval(timer);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisibility);
    authSubscription?.unsubscribe();
    unsubscribeStore();
    unlisten?.();
    unlisten = null;
  };
}
