// Confirming the e-mail address with the code the backend mailed.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { EMAIL_CODE_LENGTH, RESEND_COOLDOWN_SECONDS } from '../../../core/constants';
import { OtpInput, type OtpStatus } from '../../components/OtpInput';
import { useAccountStore, type AccountResult } from '../../stores/accountStore';
import { ERROR_TEXT, INFO_TEXT, LABEL, LINK_BUTTON, PRIMARY_BUTTON } from './styles';
import { messageOf } from '../../../core/errorText';
import { CODE_LENGTH_TEXT } from './messages';
import { useCooldown } from './useCooldown';

/** Time the confirmed bar stays on screen before the dialog hands over. */
const HAND_OFF_MS = 1000;

export interface VerifyEmailViewProps {
  email: string;
  onVerified: (result: AccountResult) => void;
  onBack: () => void;
  /** How another code is sent; the sign-up's by default. */
  onResend?: (email: string) => Promise<AccountResult>;
  /** The back link's label. */
  backLabel?: string;
}

export function VerifyEmailView({ email, onVerified, onBack, onResend, backLabel = 'Use a different email' }: VerifyEmailViewProps) {
  const verifyEmailCode = useAccountStore((s) => s.verifyEmailCode);
  const storeResend = useAccountStore((s) => s.resendEmailCode);
  const resendEmailCode = onResend ?? storeResend;
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<OtpStatus>('idle');
  // A code has just been mailed.
  const [cooldown, setCooldown] = useCooldown(RESEND_COOLDOWN_SECONDS);
  // The eighth digit and the Verify button may both ask at once; one request is enough.
  const running = useRef(false);
  const handOff = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(handOff.current), []);

  const verify = async (value: string) => {
    if (running.current || status === 'verified') return;
    if (value.length !== EMAIL_CODE_LENGTH || !/^\d+$/.test(value)) {
      setError(CODE_LENGTH_TEXT);
      return;
    }
    running.current = true;
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      const result = await verifyEmailCode(email, value);
      if (result.ok) {
        setStatus('verified');
        handOff.current = window.setTimeout(() => onVerified(result), HAND_OFF_MS);
      } else {
        setStatus('rejected');
        setError(result.error || 'Verification failed');
      }
    } catch (err) {
      console.error('Verify error:', err);
      setStatus('rejected');
      setError(messageOf(err) ?? 'Verification failed');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const onCodeChange = (value: string) => {
    setCode(value);
    if (status === 'rejected') {
      setStatus('idle');
      setError(null);
    }
  };

  const resend = async () => {
    setError(null);
    setInfo(null);
    setCooldown(RESEND_COOLDOWN_SECONDS);
    try {
      const result = await resendEmailCode(email);
      if (result.ok) {
        setCode('');
        setStatus('idle');
        setInfo('A new code is on its way.');
      } else {
        setError(result.error || 'Could not resend the code');
      }
    } catch (err) {
      console.error('Verify error:', err);
      setError(messageOf(err) ?? 'Could not resend the code');
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void verify(code);
  };

  return (
    <form className="lf-rise-in space-y-5" onSubmit={onSubmit} noValidate>
      <p className="text-sm leading-relaxed text-slate-300">
        We sent a {EMAIL_CODE_LENGTH}-digit code to <strong className="font-semibold text-slate-100">{email}</strong>.
        Enter it to confirm your email.
      </p>
      <div>
        <label htmlFor="auth-code" className={LABEL}>
          Verification code
        </label>
        <OtpInput
          id="auth-code"
          length={EMAIL_CODE_LENGTH}
          value={code}
          onChange={onCodeChange}
          onComplete={(value) => void verify(value)}
          status={status}
          verifiedLabel="Email confirmed"
          readOnly={busy}
          autoFocus
          describedBy={error ? 'auth-code-error' : undefined}
        />
      </div>
      {error && (
        <p id="auth-code-error" role="alert" className={ERROR_TEXT}>
          {error}
        </p>
      )}
      {info && <p className={INFO_TEXT}>{info}</p>}
      <button type="submit" className={PRIMARY_BUTTON} disabled={busy || status === 'verified'}>
        {status === 'verified' ? 'Verified' : busy ? 'Verifying...' : 'Verify'}
      </button>
      <div className="flex items-center justify-between">
        <button type="button" className={LINK_BUTTON} onClick={onBack}>
          {backLabel}
        </button>
        <button type="button" className={LINK_BUTTON} disabled={cooldown > 0} onClick={() => void resend()}>
          {cooldown > 0 ? `Resend in ${cooldown}s` : 'Resend code'}
        </button>
      </div>
    </form>
  );
}
