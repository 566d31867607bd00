// The main window's root. At start it restores the session (the sign-in dialog when
// there is none) and starts the session watch; whenever the signed-in user goes away the
// sign-in dialog comes back. The capture screen and the rest of the frame come later;
// until then a signed-in dispatcher sees the account and the way out.
import { useEffect, useRef, useState } from 'react';
import { CaptureScreen } from '../capture/CaptureScreen';
import { WindowControls } from '../components/WindowControls';
import { DeleteAccountSection } from '../features/account/DeleteAccountSection';
import { AuthDialog } from '../features/auth/AuthDialog';
import { signOutOfApp, startSessionWatch } from '../session/session';
import { useAccountStore } from '../stores/accountStore';
import { initialAppMode, useUiStore } from '../stores/uiStore';

function TitleBar() {
  return (
    <header data-shell-drag-region="" className="flex items-center justify-between px-6 py-5">
      <div data-shell-drag-region="" className="flex items-center gap-3">
        <div
          aria-hidden="true"
          className="flex h-9 w-9 items-center justify-center rounded-xl bg-gradient-to-br from-emerald-400 to-emerald-600 text-base font-extrabold text-emerald-950 shadow-lg shadow-emerald-500/20"
        >
          R
        </div>
        <span className="text-lg font-extrabold tracking-tight text-slate-50">RozevIZ</span>
      </div>
      <WindowControls dragRegion />
    </header>
  );
}

function AccountPanel() {
  const user = useAccountStore((s) => s.user);
  const membership = useAccountStore((s) => s.membership);
  const [leaving, setLeaving] = useState(false);
  if (!user) return null;
  const email = user.email ?? '';
  const initial = email.trim().charAt(0).toUpperCase() || '?';
  const org = membership ? `${membership.organizations?.name || 'Organization'} · ${membership.role}` : 'Personal account';

  return (
    <main className="mx-auto w-full max-w-xl space-y-4 px-6 pb-12 pt-4">
      <section className="rounded-2xl border border-white/10 bg-slate-900/60 p-5 shadow-xl shadow-black/30">
        <div className="flex flex-wrap items-center gap-4">
          <div
            aria-hidden="true"
            className="flex h-11 w-11 shrink-0 items-center justify-center rounded-full bg-emerald-500/15 text-base font-bold text-emerald-300 ring-1 ring-emerald-400/30"
          >
            {initial}
          </div>
          <div className="min-w-0 flex-1">
            <p className="text-xs font-medium uppercase tracking-wide text-slate-500">Logged in as</p>
            <p className="truncate text-base font-semibold text-slate-100" data-testid="account-email">
              {email || 'Unknown'}
            </p>
            <p className="text-sm text-slate-400">{org}</p>
          </div>
          <button
            type="button"
            disabled={leaving}
            className="rounded-lg border border-white/10 bg-slate-800/80 px-4 py-2 text-sm font-medium text-slate-200 transition hover:bg-slate-700/80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-emerald-400/50 disabled:opacity-40"
            onClick={() => {
              setLeaving(true);
              void signOutOfApp().finally(() => setLeaving(false));
            }}
          >
            Sign out
          </button>
        </div>
      </section>
      <DeleteAccountSection />
    </main>
  );
}

export function MainApp() {
  const user = useAccountStore((s) => s.user);
  const [authOpen, setAuthOpen] = useState(false);
  const [restored, setRestored] = useState(false);
  const restoreStarted = useRef(false);

  useEffect(() => startSessionWatch(), []);

  useEffect(() => {
    // Once per page load, also under the development double start.
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    void useAccountStore
      .getState()
      .restoreSession()
      .then(
        (outcome) => {
          if (outcome === 'signedOut') setAuthOpen(true);
          else useUiStore.getState().setAppMode(initialAppMode());
        },
        (err: unknown) => {
          console.error('Restoring the session failed:', err);
          setAuthOpen(true);
        },
      )
      .finally(() => setRestored(true));
  }, []);

  // Whoever signs the user out (this page, the session watch, another window), the
  // sign-in dialog comes back.
  useEffect(
    () =>
      useAccountStore.subscribe((state, previous) => {
        if (previous.user && !state.user) setAuthOpen(true);
      }),
    [],
  );

  const onSignedIn = () => {
    setAuthOpen(false);
    useUiStore.getState().setAppMode(initialAppMode());
  };

  return (
    <div className="flex h-full flex-col bg-gradient-to-b from-slate-900 to-slate-950 text-slate-100">
      <TitleBar />
      {restored && user && !authOpen && <CaptureScreen />}
      {restored && user && !authOpen && <AccountPanel />}
      <AuthDialog open={authOpen} onSignedIn={onSignedIn} />
    </div>
  );
}
