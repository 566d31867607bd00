// The sign-in dialog: it covers the window while nobody is signed in and closes only on
// success. Signing in, creating an account, confirming the address and resetting a
// forgotten password all happen inside it.
import { lazy, Suspense, useEffect, useState, type FormEvent } from 'react';
import { MIN_PASSWORD_LENGTH, PASSWORD_LENGTH_TEXT, PASSWORD_MISMATCH_TEXT } from '../../../core/constants';
import type { SessionEndReason } from '../../../core/events';
import { LEGAL_URLS } from '../../../core/links';
import { Modal } from '../../components/Modal';
import { PasswordInput } from '../../components/PasswordInput';
import { ToggleSwitch } from '../../components/ToggleSwitch';
import { useAccountStore, type AccountResult } from '../../stores/accountStore';
import { LegalLink } from './LegalLink';
import { ERROR_TEXT, FIELD, LABEL, LINK_BUTTON, PRIMARY_BUTTON } from './styles';
import { messageOf } from '../../../core/errorText';

// Few sign-ins ever reset a password: that view's code stays off the page's start.
const ResetPasswordView = lazy(() => import('./ResetPasswordView').then((m) => ({ default: m.ResetPasswordView })));
// The code entry follows only a sign-up: fetched when the sign-up form shows, so that it
// is there by the time the account is made.
const loadVerifyEmailView = () => import('./VerifyEmailView').then((m) => ({ default: m.VerifyEmailView }));
const VerifyEmailView = lazy(loadVerifyEmailView);

type Mode = 'signin' | 'signup';

const MODE_TEXT: Record<Mode, { title: string; submit: string; busy: string; toggleText: string; toggleLabel: string }> = {
  signin: {
    title: 'Sign In',
    submit: 'Sign In',
    busy: 'Signing in...',
    toggleText: "Don't have an account?",
    toggleLabel: 'Sign Up',
  },
  signup: {
    title: 'Sign Up',
    submit: 'Sign Up',
    busy: 'Signing up...',
    toggleText: 'Already have an account?',
    toggleLabel: 'Sign In',
  },
};

export const ENDED_REASON_TEXT: Record<SessionEndReason, string> = {
  replaced:
    "You were signed out because this account was signed in on another computer. If that wasn't you, sign in and change your password.",
  ended: 'Your session has ended. Please sign in again.',
};

export interface AuthDialogProps {
  open: boolean;
  onSignedIn: () => void;
}

export function AuthDialog({ open, onSignedIn }: AuthDialogProps) {
  const endedReason = useAccountStore((s) => s.endedReason);
  const [mode, setMode] = useState<Mode>('signin');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [verifyEmail, setVerifyEmail] = useState<string | null>(null);
  const [resetting, setResetting] = useState(false);
  const [agreed, setAgreed] = useState(false);

  useEffect(() => {
    if (open) setMode('signin');
  }, [open]);

  // A sign-up, or a sign-in of an address not yet confirmed, goes on to the code entry.
  useEffect(() => {
    if (mode === 'signup' || busy) void loadVerifyEmailView();
  }, [mode, busy]);

  const finish = () => {
    setMode('signin');
    setEmail('');
    setPassword('');
    setConfirm('');
    setVerifyEmail(null);
    setResetting(false);
    setAgreed(false);
    onSignedIn();
  };

  const onViewDone = (result: AccountResult) => {
    if (result.ok) finish();
  };

  const switchMode = () => {
    setMode((m) => (m === 'signin' ? 'signup' : 'signin'));
    setConfirm('');
    setAgreed(false);
    setError(null);
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!address || !password) return setError('Please enter email and password');
    if (password.length < MIN_PASSWORD_LENGTH) return setError(PASSWORD_LENGTH_TEXT);
    if (mode === 'signup' && confirm !== password) return setError(PASSWORD_MISMATCH_TEXT);
    if (mode === 'signup' && !agreed) return setError('Please agree to the Terms of Service and Privacy Policy');
    setBusy(true);
    setError(null);
    try {
      const { signIn, signUp } = useAccountStore.getState();
      const result = mode === 'signin' ? await signIn(address, password) : await signUp(address, password);
      if (result.needsCode) {
        setPassword('');
        setConfirm('');
        setVerifyEmail(address);
      } else if (!result.ok) {
        setError(result.error || 'Authentication failed');
      } else {
        finish();
      }
    } catch (err) {
      console.error('Auth error:', err);
      setError(messageOf(err) ?? 'Authentication failed');
    } finally {
      setBusy(false);
    }
  };

  const text = MODE_TEXT[mode];
  const title = resetting ? 'Reset password' : verifyEmail !== null ? 'Verify your email' : text.title;

  let view;
  if (verifyEmail !== null) {
    view = (
      <Suspense key="verify" fallback={null}>
        <VerifyEmailView
          email={verifyEmail}
          onVerified={onViewDone}
          onBack={() => {
            setVerifyEmail(null);
            setMode('signup');
            setError(null);
          }}
        />
      </Suspense>
    );
  } else if (resetting) {
    view = (
      <Suspense key="reset" fallback={null}>
        <ResetPasswordView
          initialEmail={email}
          onReset={onViewDone}
          onBack={() => {
            setResetting(false);
            setError(null);
          }}
        />
      </Suspense>
    );
  } else {
    view = (
      <form key="form" className="lf-rise-in space-y-3.5" onSubmit={(e) => void onSubmit(e)} noValidate>
        <div>
          <label htmlFor="auth-email" className={LABEL}>
            Email
          </label>
          <input
            id="auth-email"
            type="email"
            required
            autoFocus
            autoComplete="email"
            placeholder="you@company.com"
            className={FIELD}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        {/* "Forgot password?" is drawn beside the password's label but comes after the
            submit button in the tab order, so Tab goes e-mail, password, submit. */}
        <div className="grid grid-cols-[1fr_auto] items-center gap-y-3.5">
          <label htmlFor="auth-password" className="col-start-1 row-start-1 -mb-2 block text-xs font-medium text-slate-300">
            Password
          </label>
          <div className="col-span-2">
            <PasswordInput
              id="auth-password"
              autoComplete={mode === 'signin' ? 'current-password' : 'new-password'}
              required
              minLength={MIN_PASSWORD_LENGTH}
              placeholder="Your password"
              className={FIELD}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          {mode === 'signup' && (
            <>
              <div className="col-span-2">
                <label htmlFor="auth-confirm" className={LABEL}>
                  Confirm password
                </label>
                <PasswordInput
                  id="auth-confirm"
                  autoComplete="new-password"
                  required
                  minLength={MIN_PASSWORD_LENGTH}
                  placeholder="Type it again"
                  className={FIELD}
                  value={confirm}
                  onChange={(e) => setConfirm(e.target.value)}
                />
              </div>
              <div className="col-span-2 flex items-start gap-3">
                <ToggleSwitch
                  id="auth-consent"
                  role="switch"
                  checked={agreed}
                  onChange={setAgreed}
                  aria-labelledby="auth-consent-text"
                />
                <p id="auth-consent-text" className="text-xs leading-relaxed text-slate-400">
                  I agree to the <LegalLink href={LEGAL_URLS.terms}>Terms of Service</LegalLink> and{' '}
                  <LegalLink href={LEGAL_URLS.privacy}>Privacy Policy</LegalLink>
                </p>
              </div>
            </>
          )}
          {error && (
            <p role="alert" className={`col-span-2 ${ERROR_TEXT}`}>
              {error}
            </p>
          )}
          <button type="submit" className={`col-span-2 ${PRIMARY_BUTTON}`} disabled={busy || (mode === 'signup' && !agreed)}>
            {busy ? text.busy : text.submit}
          </button>
          {mode === 'signin' && (
            <button
              type="button"
              className={`col-start-2 row-start-1 -mb-2 ${LINK_BUTTON}`}
              onClick={() => {
                setResetting(true);
                setPassword('');
                setConfirm('');
                setError(null);
              }}
            >
              Forgot password?
            </button>
          )}
        </div>
      </form>
    );
  }

  const showToggle = verifyEmail === null && !resetting;
  return (
    <Modal
      open={open}
      zIndex={50}
      backdrop="bg-slate-950/80"
      closeOnBackdrop={false}
      closeOnEscape={false}
      windowClose
      labelledBy="auth-title"
    >
      <div className="w-full max-w-sm">
        <div className="relative rounded-2xl border border-white/10 bg-slate-900/80 p-8 shadow-2xl shadow-black/50 ring-1 ring-inset ring-white/5">
          <div className="mb-5 flex flex-col items-center text-center">
            <div
              aria-hidden="true"
              className="mb-3 flex h-12 w-12 items-center justify-center rounded-xl bg-gradient-to-br from-accent-400 to-accent-600 text-xl font-extrabold text-accent-ink shadow-lg shadow-accent-500/30"
            >
              R
            </div>
            <h2 id="auth-title" className="text-xl font-bold tracking-tight text-slate-50">
              {title}
            </h2>
            <p className="mt-1 text-sm text-slate-400">RozevIZ: your call assistant for dispatchers</p>
          </div>
          {endedReason && (
            <div
              role="status"
              className="mb-4 rounded-lg border border-amber-400/30 bg-amber-400/10 px-3 py-2.5 text-sm leading-snug text-amber-200"
            >
              {ENDED_REASON_TEXT[endedReason]}
            </div>
          )}
          {view}
        </div>
        {showToggle && (
          <p className="mt-4 text-center text-sm text-slate-400">
            {text.toggleText}{' '}
            <button
              type="button"
              className="font-semibold text-accent-400 underline-offset-4 hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50"
              onClick={switchMode}
            >
              {text.toggleLabel}
            </button>
          </p>
        )}
      </div>
    </Modal>
  );
}
