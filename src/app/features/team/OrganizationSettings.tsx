// The settings' Organization section: invitations, the membership (with the way into the
// console for owners and admins, and leaving for everyone but the owner), or creating an
// organisation.
import { lazy, Suspense, useState, type FormEvent } from 'react';
import { isOrgAdmin, useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { SettingsCard } from '../settings/kit';
import { ErrorLine, INPUT, InvitationRow, PRIMARY_BUTTON, SECONDARY_BUTTON } from './parts';

const account = () => useAccountStore.getState();

// The code entry of the sign-up, reused for a login a team's console made.
const VerifyEmailView = lazy(() => import('../auth/VerifyEmailView').then((m) => ({ default: m.VerifyEmailView })));

/**
 * A login a team's console made sees other organisations' invitations only once its holder
 * confirms the address with a mailed code. Shown whether or not any invitation waits.
 */
function ConfirmAddressCard({ email }: { email: string }) {
  const [sent, setSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const send = async () => {
    setBusy(true);
    setError(null);
    const result = await account().sendAddressCode(email);
    setBusy(false);
    if (result.ok) setSent(true);
    else setError(result.error || 'Could not send the code');
  };
  return (
    <SettingsCard
      title="Confirm your email"
      description="Your team's admin made this login for you. Invitations from other organizations show here once you confirm with a code we email you that this address is yours."
    >
      {sent ? (
        <Suspense fallback={null}>
          <VerifyEmailView
            email={email}
            onVerified={() => setSent(false)}
            onBack={() => setSent(false)}
            onResend={(address) => account().sendAddressCode(address)}
            backLabel="Cancel"
          />
        </Suspense>
      ) : (
        <>
          <ErrorLine text={error} />
          <button type="button" className={PRIMARY_BUTTON} disabled={busy} onClick={() => void send()}>
            {busy ? 'Sending…' : 'Email me a code'}
          </button>
        </>
      )}
    </SettingsCard>
  );
}

export function OrganizationSettings() {
  const invites = useAccountStore((s) => s.invites);
  const membership = useAccountStore((s) => s.membership);
  const orgError = useAccountStore((s) => s.orgError);
  const addressUnconfirmed = useAccountStore((s) => s.addressUnconfirmed);
  const email = useAccountStore((s) => s.user?.email ?? '');
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);

  const respond = async (id: string, accept: boolean) => {
    account().setOrgError(null);
    const result = await account().respondToInvite(id, accept);
    if (!result.ok) account().setOrgError(result.error || 'Could not process the invitation');
  };
  const leave = async () => {
    account().setOrgError(null);
    const result = await account().leaveOrg();
    if (!result.ok) account().setOrgError(result.error || 'Could not leave organization');
    await account().refreshOrgContext();
  };
  const create = async (event: FormEvent) => {
    event.preventDefault();
    account().setOrgError(null);
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    const result = await account().createOrg(trimmed);
    setBusy(false);
    if (!result.ok) account().setOrgError(result.error || 'Could not create organization');
    else setName('');
  };
  const openConsole = () => {
    useUiStore.getState().closeModal();
    useUiStore.getState().setAppMode('admin', { persist: true });
  };

  return (
    <div className="space-y-4">
      <ErrorLine text={orgError} />
      {!membership && addressUnconfirmed && email && <ConfirmAddressCard email={email} />}
      {invites.length > 0 && (
        <SettingsCard title="Invitations">
          <ul className="space-y-2">
            {invites.map((invite) => (
              <InvitationRow key={invite.id} invite={invite} onRespond={(id, accept) => void respond(id, accept)}>
                <span className="text-slate-200">{invite.organizations?.name || 'Organization'}</span>{' '}
                <span className="text-slate-400">· {invite.role}</span>
              </InvitationRow>
            ))}
          </ul>
        </SettingsCard>
      )}
      {membership ? (
        <SettingsCard title="You're a member of" description={membership.organizations?.name || 'Organization'}>
          <p className="text-sm text-slate-300">Role: {membership.role}</p>
          {isOrgAdmin(membership) && (
            <div className="mt-4">
              <button type="button" className={PRIMARY_BUTTON} onClick={openConsole}>
                Open admin console
              </button>
              <p className="mt-1.5 text-xs text-slate-400">Team, dispatcher activity, and organization settings.</p>
            </div>
          )}
          {membership.role !== 'owner' && (
            <button type="button" className={`${SECONDARY_BUTTON} mt-4`} onClick={() => void leave()}>
              Leave organization
            </button>
          )}
        </SettingsCard>
      ) : (
        <SettingsCard
          title="Create organization"
          description="Running a dispatch team? Create an organization to add your dispatchers and see how their calls are going."
        >
          <form className="flex flex-wrap items-center gap-2" onSubmit={(e) => void create(e)}>
            <input
              aria-label="Organization name"
              placeholder="Organization name"
              className={`${INPUT} min-w-0 flex-1`}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
            <button type="submit" className={PRIMARY_BUTTON} disabled={busy}>
              Create organization
            </button>
          </form>
        </SettingsCard>
      )}
    </div>
  );
}

export default OrganizationSettings;
