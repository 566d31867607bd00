// The main window's root. At mount it wires the native and widget events, lists the
// capture sources and restores the session (the sign-in dialog when there is none, else
// the screen of the account's mode); the first paint already shows the sign-in dialog when
// storage holds no session to restore, without waiting for the backend client's code; the session watch and the update check start at
// once, without waiting for the restore. Whenever the signed-in user goes away the
// sign-in dialog comes back. The first-run tutorial follows a ready account in capture mode.
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { AuthDialog } from '../features/auth/AuthDialog';
import { hasStoredSession } from '../backend/client';
import { startSessionWatch } from '../session/session';
import { cancelTutorial, showTutorialIfUnseen } from '../features/tutorial/tutorialLoader';
import { isOrgAdmin, useAccountStore } from '../stores/accountStore';
import { initialAppMode, useUiStore } from '../stores/uiStore';
import { captureStore } from './captureSeam';
import { CaptureLayout } from './CaptureLayout';
import { FRAME_SLOTS, startUpdateCheck } from './frameSlots';
import { LazySettings, preloadSurfacesAfterPaint } from './lazySurfaces';
import { NoticeToast } from './NoticeToast';
import { useCaptureEvents } from './useCaptureEvents';
import { useWidgetBridge } from './useWidgetBridge';

function Slot({ component: Component }: { component: ComponentType | null }) {
  return Component ? <Component /> : null;
}

const noWatch = () => {};

/** The screen and the list of loads for a session just entered. */
function enterScreen(): void {
  void Promise.resolve()
    .then(() => captureStore().getState().refreshLoadsList())
    .catch((err: unknown) => console.error('refreshLoadsList failed:', err));
  useUiStore.getState().setAppMode(initialAppMode());
}

export function MainApp() {
  const appMode = useUiStore((s) => s.appMode);
  const userId = useAccountStore((s) => s.user?.id ?? null);
  const ready = useAccountStore((s) => s.ready);
  const includeAdmin = useAccountStore((s) => isOrgAdmin(s.membership));
  const [authOpen, setAuthOpen] = useState(() => !hasStoredSession());
  const startedOnce = useRef(false);

  // 1. Listeners first, so that nothing sent during the restore is missed.
  useCaptureEvents();
  useWidgetBridge();
  (FRAME_SLOTS.useRingCentralWatch ?? noWatch)();

  // 2. The Telegram link status follows the signed-in user.
  useEffect(() => {
    const telegram = FRAME_SLOTS.telegramStatus;
    if (!telegram) return;
    if (userId) telegram.refresh();
    else telegram.reset();
  }, [userId]);

  // 3. Once per page load (also under the development double start): the capture
  // sources, then the session.
  useEffect(() => {
    if (startedOnce.current) return;
    startedOnce.current = true;
    void Promise.resolve()
      .then(() => captureStore().getState().loadDevices())
      .catch((err: unknown) => console.error('loadDevices failed:', err));
    void useAccountStore
      .getState()
      .restoreSession()
      .then(
        (outcome) => {
          if (outcome === 'signedOut') setAuthOpen(true);
          else enterScreen();
        },
        (err: unknown) => {
          console.error('Restoring the session failed:', err);
          setAuthOpen(true);
        },
      );
  }, []);

  // 4. Whoever signs the user out (this page, the session watch, another window), the
  // sign-in dialog comes back. A notice belongs to the session it was raised in.
  useEffect(
    () =>
      useAccountStore.subscribe((state, previous) => {
        if ((previous.user?.id ?? null) !== (state.user?.id ?? null)) useUiStore.getState().dismissNotice();
        if (previous.user && !state.user) {
          setAuthOpen(true);
          cancelTutorial();
        }
      }),
    [],
  );

  // 4b. The first-run tutorial, once per user and computer, when the account is ready in
  // capture mode; nothing when any of that changed before its code arrived.
  useEffect(() => {
    if (!ready || !userId || appMode !== 'capture') return undefined;
    let live = true;
    showTutorialIfUnseen(userId, { includeAdmin }, () => live).catch((err: unknown) =>
      console.error('Loading the tutorial failed:', err),
    );
    return () => {
      live = false;
    };
  }, [ready, userId, appMode, includeAdmin]);

  // 5. Neither waits for the session.
  useEffect(() => startSessionWatch(), []);
  useEffect(() => startUpdateCheck(), []);
  // 6. The surfaces the first screen does not show come in once it has painted.
  useEffect(() => preloadSurfacesAfterPaint(), []);

  const onSignedIn = () => {
    setAuthOpen(false);
    enterScreen();
  };

  const AdminConsole = FRAME_SLOTS.AdminConsole;
  return (
    <>
      {appMode === 'admin' && AdminConsole ? <AdminConsole /> : <CaptureLayout />}
      <AuthDialog open={authOpen} onSignedIn={onSignedIn} />
      <LazySettings />
      <Slot component={FRAME_SLOTS.LoadHistoryDialog} />
      <Slot component={FRAME_SLOTS.MyStatsDialog} />
      <Slot component={FRAME_SLOTS.StaffConsole} />
      <Slot component={FRAME_SLOTS.OrganizationDialog} />
      <Slot component={FRAME_SLOTS.OutcomePromptDialog} />
      <Slot component={FRAME_SLOTS.UpdateDialog} />
      <Slot component={FRAME_SLOTS.ShortcutConflictNotice} />
      <Slot component={FRAME_SLOTS.CheckInDialog} />
      <NoticeToast />
      <Slot component={FRAME_SLOTS.CallPromptBanner} />
      <Slot component={FRAME_SLOTS.FeedbackDialog} />
      <Slot component={FRAME_SLOTS.FeedbackPrompt} />
    </>
  );
}
