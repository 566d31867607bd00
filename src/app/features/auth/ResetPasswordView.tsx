// Setting a new password with a code mailed to the address: first the address, then the
// code and the new password together.
import { useState, type FormEvent } from 'react';
import {
  EMAIL_CODE_LENGTH,
  MIN_PASSWORD_LENGTH,
  PASSWORD_LENGTH_TEXT,
  PASSWORD_MISMATCH_TEXT,
  RESEND_COOLDOWN_SECONDS,
} from '../../../core/constants';
import { PasswordInput } from '../../components/PasswordInput';
import { useAccountStore, type AccountResult } from '../../stores/accountStore';
import { ERROR_TEXT, FIELD, INFO_TEXT, LABEL, LINK_BUTTON, PRIMARY_BUTTON } from './styles';
import { useCooldown } from './useCooldown';
import { messageOf } from '../../../core/errorText';
import { CODE_LENGTH_TEXT } from './messages';

const DOTS = '•'.repeat(EMAIL_CODE_LENGTH);

export interface ResetPasswordViewProps {
  initialEmail: string;
  onReset: (result: AccountResult) => void;
  onBack: () => void;
}

export function ResetPasswordView({ initialEmail, onReset, onBack }: ResetPasswordViewProps) {
  const store = useAccountStore;
  const [email, setEmail] = useState(initialEmail.trim());
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [codeVerified, setCodeVerified] = useState(false);
  const [code, setCode] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [cooldown, setCooldown] = useCooldown(0);

  const sendCode = async () => {
    const address = email.trim();
    if (!address) {
      setError('Please enter your email');
      return;
    }
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      const result = await store.getState().sendPasswordReset(address);
      if (!result.ok) {
        setError(result.error || 'Could not send the code');
        return;
      }
      if (sentTo !== null) setInfo('A new code is on its way.');
      setSentTo(address);
      setCode('');
      setCooldown(RESEND_COOLDOWN_SECONDS);
    } catch (err) {
      console.error('Reset error:', err);
      setError(messageOf(err) ?? 'Could not send the code');
    } finally {
      setBusy(false);
    }
  };

  const resetPassword = async () => {
    if (sentTo === null) return;
    if (!codeVerified && code.length !== EMAIL_CODE_LENGTH) {
      setError(CODE_LENGTH_TEXT);
      return;
    }
    if (newPassword.length < MIN_PASSWORD_LENGTH) {
      setError(PASSWORD_LENGTH_TEXT);
      return;
    }
    if (newPassword !== confirm) {
      setError(PASSWORD_MISMATCH_TEXT);
      return;
    }
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      if (!codeVerified) {
        const verified = await store.getState().verifyResetCode(sentTo, code);
        if (!verified.ok) {
          setError(verified.error || 'Verification failed');
          return;
        }
        setCodeVerified(true);
      }
      const result = await store.getState().setNewPassword(newPassword);
      if (!result.ok) {
        if (result.resetExpired) {
          // A new code can be asked for at once.
          setCodeVerified(false);
          setCode('');
          setCooldown(0);
        }
        setError(result.error || 'Could not set the new password');
        return;
      }
      onReset(result);
    } catch (err) {
      console.error('Reset error:', err);
      setError(messageOf(err) ?? 'Could not reset the password');
    } finally {
      setBusy(false);
    }
  };

  const back = () => {
    // The verified code left a recovery session behind; it is not wanted any more.
    if (codeVerified) void store.getState().cancelPasswordReset();
    onBack();
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void (sentTo === null ? sendCode() : resetPassword());
  };

  if (sentTo === null) {
    return (
      <form className="lf-rise-in space-y-5" onSubmit={onSubmit} noValidate>
        <p className="text-sm leading-relaxed text-slate-300">
          Enter your account&apos;s email and we&apos;ll send you a code to set a new password.
        </p>
        <div>
          <label htmlFor="reset-email" className={LABEL}>
            Email
          </label>
          <input
            id="reset-email"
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
        {error && (
          <p role="alert" className={ERROR_TEXT}>
            {error}
          </p>
        )}
        <button type="submit" className={PRIMARY_BUTTON} disabled={busy}>
          {busy ? 'Sending...' : 'Send code'}
        </button>
        <div className="text-center">
          <button type="button" className={LINK_BUTTON} onClick={back}>
            Back to sign in
          </button>
        </div>
      </form>
    );
  }

  return (
    <form className="lf-rise-in space-y-3" onSubmit={onSubmit} noValidate>
      <p className="text-sm leading-snug text-slate-300">
        If <strong className="font-semibold text-slate-100">{sentTo}</strong> has an account, we sent it a{' '}
        {EMAIL_CODE_LENGTH}-digit code. Enter it below with your new password.
      </p>
      <div>
        <label htmlFor="reset-code" className={LABEL}>
          Reset code
        </label>
        <input
          id="reset-code"
          inputMode="numeric"
          autoComplete="one-time-code"
          autoFocus
          maxLength={EMAIL_CODE_LENGTH}
          placeholder={DOTS}
          disabled={codeVerified}
          className={`${FIELD} text-center font-mono text-xl tracking-[0.5em] placeholder:tracking-[0.5em]`}
          value={code}
          onChange={(e) => setCode(e.target.value.replace(/\D/g, '').slice(0, EMAIL_CODE_LENGTH))}
          onPaste={(e) => {
            // Cleaned before the length limit, so "1234 5678" keeps all eight digits.
            e.preventDefault();
            setCode(e.clipboardData.getData('text').replace(/\D/g, '').slice(0, EMAIL_CODE_LENGTH));
          }}
        />
      </div>
      <div>
        <label htmlFor="reset-password" className={LABEL}>
          New password
        </label>
        <PasswordInput
          id="reset-password"
          autoComplete="new-password"
          required
          minLength={MIN_PASSWORD_LENGTH}
          placeholder={DOTS}
          className={FIELD}
          value={newPassword}
          onChange={(e) => setNewPassword(e.target.value)}
        />
      </div>
      <div>
        <label htmlFor="reset-confirm" className={LABEL}>
          Confirm new password
        </label>
        <PasswordInput
          id="reset-confirm"
          autoComplete="new-password"
          required
          minLength={MIN_PASSWORD_LENGTH}
          placeholder={DOTS}
          className={FIELD}
          value={confirm}
          onChange={(e) => setConfirm(e.target.value)}
        />
      </div>
      {error && (
        <p role="alert" className={ERROR_TEXT}>
          {error}
        </p>
      )}
      {info && <p className={INFO_TEXT}>{info}</p>}
      <button type="submit" className={PRIMARY_BUTTON} disabled={busy}>
        {busy ? 'Resetting...' : 'Reset password'}
      </button>
      <div className="flex items-center justify-between">
        <button type="button" className={LINK_BUTTON} onClick={back}>
          Back to sign in
        </button>
        {!codeVerified && (
          <button type="button" className={LINK_BUTTON} disabled={cooldown > 0 || busy} onClick={() => void sendCode()}>
            {cooldown > 0 ? `Resend in ${cooldown}s` : 'Resend code'}
          </button>
        )}
      </div>
    </form>
  );
}
