// The account section: who is signed in, a new password, signing out, and deleting the
// account.
import { useState, type FormEvent } from 'react';
import { Icon } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';
import { MIN_PASSWORD_LENGTH } from '../../../core/constants';
import { changePassword } from '../../backend/api';
import { PasswordInput } from '../../components/PasswordInput';
import { DeleteAccountSection } from '../account/DeleteAccountSection';
import { signOutOfApp } from '../../session/session';
import { useAccountStore } from '../../stores/accountStore';
import { BUTTON_STYLES, SETTINGS_INPUT, SettingsCard, SettingsField, SettingsRow } from './kit';

export const PASSWORD_TOO_SHORT_TEXT = `Password must be at least ${MIN_PASSWORD_LENGTH} characters`;
export const PASSWORDS_DIFFER_TEXT = "Those two passwords don't match";
export const PASSWORD_UPDATE_FAILED_TEXT = 'Could not update your password';
export const PASSWORD_UPDATED_TEXT = 'Password updated.';

/** What is wrong with a new password and its confirmation, or null when they may be sent. */
export function passwordProblem(password: string, confirmation: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return PASSWORD_TOO_SHORT_TEXT;
  if (password !== confirmation) return PASSWORDS_DIFFER_TEXT;
  return null;
}

function roleLabel(role: string): string {
  return role ? role.charAt(0).toUpperCase() + role.slice(1) : role;
}

function WhoCard() {
  const email = useAccountStore((s) => s.user?.email ?? '');
  const membership = useAccountStore((s) => s.membership);
  const initial = email.trim().charAt(0).toUpperCase() || '?';
  const org = membership
    ? `${membership.organizations?.name || 'Organization'} · ${roleLabel(membership.role)}`
    : 'Personal account';
  return (
    <SettingsCard>
      <div className="flex items-center gap-4">
        <div
          aria-hidden="true"
          className="flex h-11 w-11 shrink-0 items-center justify-center rounded-full bg-accent-500/15 text-base font-bold text-accent-300 ring-1 ring-inset ring-accent-400/30"
        >
          {initial}
        </div>
        <div className="min-w-0">
          <p className="text-xs font-medium text-slate-400">Logged in as</p>
          <p className="truncate text-base font-semibold text-slate-100" data-testid="account-email">
            {email || 'Unknown'}
          </p>
          <p className="text-sm text-slate-400">{org}</p>
        </div>
      </div>
    </SettingsCard>
  );
}

export function ChangePasswordCard() {
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setMessage(null);
    const problem = passwordProblem(password, confirmation);
    if (problem) {
      setMessage({ ok: false, text: problem });
      return;
    }
    setBusy(true);
    try {
      const result = await changePassword(password);
      if (result.ok) {
        setPassword('');
        setConfirmation('');
        setMessage({ ok: true, text: PASSWORD_UPDATED_TEXT });
      } else {
        setMessage({ ok: false, text: result.error || PASSWORD_UPDATE_FAILED_TEXT });
      }
    } catch {
      setMessage({ ok: false, text: PASSWORD_UPDATE_FAILED_TEXT });
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsCard title="Change password" description={`At least ${MIN_PASSWORD_LENGTH} characters.`}>
      <form className="space-y-4" onSubmit={(e) => void onSubmit(e)} noValidate>
        <div className="grid gap-3 sm:grid-cols-2">
          <SettingsField id="settings-new-password" label="New password">
            <PasswordInput
              id="settings-new-password"
              autoComplete="new-password"
              className={SETTINGS_INPUT}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </SettingsField>
          <SettingsField id="settings-confirm-password" label="Confirm new password">
            <PasswordInput
              id="settings-confirm-password"
              autoComplete="new-password"
              className={SETTINGS_INPUT}
              value={confirmation}
              onChange={(e) => setConfirmation(e.target.value)}
            />
          </SettingsField>
        </div>
        <div className="flex items-center justify-end gap-4">
          {message && (
            <p
              role={message.ok ? 'status' : 'alert'}
              className={joinClasses('mr-auto text-sm', message.ok ? 'text-emerald-400' : 'text-red-400')}
            >
              {message.text}
            </p>
          )}
          <button type="submit" className={BUTTON_STYLES.secondary} disabled={busy}>
            Update password
          </button>
        </div>
      </form>
    </SettingsCard>
  );
}

function SignOutCard() {
  const [leaving, setLeaving] = useState(false);
  return (
    <SettingsCard>
      <SettingsRow title="Sign out" description="Sign out of RozevIZ on this computer.">
        <button
          type="button"
          className={BUTTON_STYLES.secondary}
          disabled={leaving}
          onClick={() => {
            setLeaving(true);
            void signOutOfApp().finally(() => setLeaving(false));
          }}
        >
          <Icon name="log-out" className="h-4 w-4" />
          Logout
        </button>
      </SettingsRow>
    </SettingsCard>
  );
}

export function AccountSection() {
  return (
    <div className="space-y-4">
      <WhoCard />
      <ChangePasswordCard />
      <SignOutCard />
      <DeleteAccountSection />
    </div>
  );
}
