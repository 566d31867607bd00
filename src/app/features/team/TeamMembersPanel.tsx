// Team: adding a dispatcher's login, the credentials to hand over (shown once), and the
// roster with roles, password resets and removals.
import { useState, type FormEvent } from 'react';
import { createMemberAccount, resetMemberPassword } from '../../backend/teamAccounts';
import { ROLE_OPTIONS, type OrgRole, type RosterRow } from '../../backend/teamData';
import { PasswordInput } from '../../components/PasswordInput';
import { messageOf } from '../../../core/errorText';
import { useCopy } from '../../lib/copy';
import { isOrgAdmin, useAccountStore } from '../../stores/accountStore';
import { Dropdown } from '../../ui/Dropdown';
import { Card, formatShortDate, DANGER_LINK, ErrorLine, INPUT, LINK_BUTTON, PRIMARY_BUTTON, QUIET_LINK, Tag, teamDeps } from './parts';
import { postChangeRefresh, refuseInSampleMode, signOutWatch, useTeamConsoleStore } from './teamConsoleStore';

export const INVITED_INSTEAD_NOTE =
  'That address already has a RozevIZ account, so they were invited instead. They join once they accept.';

const store = () => useTeamConsoleStore.getState();
type GivenRole = Exclude<OrgRole, 'owner'>;
const ROLE_CHOICES = ROLE_OPTIONS.map((o) => ({ value: o.value, label: o.label, description: o.description }));

function AddDispatcherForm() {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [role, setRole] = useState<GivenRole>('dispatcher');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    store().setError(null);
    store().hideCredentials();
    if (!isOrgAdmin(useAccountStore.getState().membership) || busy) return;
    if (refuseInSampleMode()) return;
    const address = email.trim();
    if (!address) return;
    setBusy(true);
    // The answer to a request sent before a sign-out is not for whoever signs in next.
    const signedOut = signOutWatch();
    try {
      const answer = await createMemberAccount(address, password.trim() || null, role);
      if (signedOut()) return;
      setEmail('');
      setPassword('');
      setRole('dispatcher');
      if (answer.outcome === 'created') store().showCredentials(answer.email, answer.password);
      else store().showCredentials(answer.email, null, INVITED_INSTEAD_NOTE);
      void store().refresh();
    } catch (err) {
      if (signedOut()) return;
      setError(messageOf(err) ?? 'Could not create the account');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card
      title="Add a dispatcher"
      note="Creates the login for them. No email is sent — you'll get the password to hand over, and they can change it themselves once they're in."
    >
      <form className="grid gap-3 sm:grid-cols-[minmax(0,1fr)_10rem]" onSubmit={(e) => void submit(e)}>
        <input
          type="email"
          required
          aria-label="Email"
          placeholder="dispatcher@company.com"
          className={INPUT}
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
        <Dropdown<GivenRole> value={role} options={ROLE_CHOICES} onChange={setRole} ariaLabel="Role for the new account" />
        <PasswordInput
          aria-label="Password (leave blank to generate one)"
          placeholder="Password (leave blank to generate one)"
          autoComplete="new-password"
          className={INPUT}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <button type="submit" className={PRIMARY_BUTTON} disabled={busy}>
          {busy ? 'Creating…' : 'Create account'}
        </button>
      </form>
      {error && (
        <div className="mt-3">
          <ErrorLine text={error} />
        </div>
      )}
    </Card>
  );
}

function CredentialsCard() {
  const credentials = useTeamConsoleStore((s) => s.credentials);
  const { copy, copied } = useCopy(2000);
  if (!credentials) return null;
  const invited = credentials.note?.startsWith('That address already has') ?? false;
  return (
    <section
      aria-label={invited ? 'Invitation sent' : 'Account created'}
      data-credentials=""
      className="rounded-2xl border border-emerald-400/25 bg-emerald-500/[0.07] p-5"
    >
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-sm font-semibold text-emerald-100">{invited ? 'Invitation sent' : 'Account created'}</h3>
          {credentials.note && <p className="mt-1 text-sm text-slate-300">{credentials.note}</p>}
        </div>
        <button type="button" title="Dismiss" aria-label="Dismiss" className={QUIET_LINK} onClick={() => store().hideCredentials()}>
          ✕
        </button>
      </div>
      <dl className="mt-3 grid grid-cols-[5.5rem_minmax(0,1fr)] gap-x-3 gap-y-1.5 text-sm">
        <dt className="text-slate-400">Email</dt>
        <dd className="break-all font-mono text-slate-100" data-credential="email">
          {credentials.email}
        </dd>
        {credentials.password && (
          <>
            <dt className="text-slate-400">Password</dt>
            <dd className="break-all font-mono text-slate-100" data-credential="password">
              {credentials.password}
            </dd>
          </>
        )}
      </dl>
      {credentials.password && (
        <button
          type="button"
          className="mt-3 inline-flex items-center rounded-lg border border-white/10 bg-slate-800/80 px-3 py-1.5 text-sm font-medium text-slate-200 hover:bg-slate-700/80"
          onClick={() => void copy(`${credentials.email}\n${credentials.password}`)}
        >
          {copied ? 'Copied' : 'Copy both'}
        </button>
      )}
    </section>
  );
}

/** Confirms, then gives the member a new password and shows it once (also from the report). */
export async function resetPasswordOf(row: RosterRow): Promise<void> {
  if (refuseInSampleMode()) return;
  const who = row.invited_email || 'this dispatcher';
  if (!teamDeps.confirm(`Set a new password for ${who}? You'll need to give it to them — their current password stops working.`)) return;
  store().setError(null);
  store().hideCredentials();
  // The answer to a request sent before a sign-out is not for whoever signs in next.
  const signedOut = signOutWatch();
  try {
    const { email, password } = await resetMemberPassword(row.id);
    if (signedOut()) return;
    store().showCredentials(email || row.invited_email || '', password);
  } catch (err) {
    if (signedOut()) return;
    store().setError(messageOf(err) ?? 'Could not reset the password');
  }
}

export function removeConfirmation(row: RosterRow): string {
  const who = row.invited_email || 'this dispatcher';
  return row.status === 'invited'
    ? `Revoke the invite for ${who}? They won't be able to sign in with the password you gave them, and it can't be undone — you'd have to invite them again and hand over a new one.`
    : `Remove ${who} from the organization? They lose access straight away. Their loads and figures stay in your reports, and you can invite them back later.`;
}

function TeamMemberRow({ row }: { row: RosterRow }) {
  const isOwner = row.role === 'owner';
  const invited = row.status === 'invited';
  const who = row.invited_email ?? '';
  const changeRole = async (role: GivenRole) => {
    store().setError(null);
    if (useAccountStore.getState().demoMode) {
      // The refresh puts the row's role back and clears the error line, so the refusal comes after it.
      await store().refresh();
      refuseInSampleMode();
      return;
    }
    await store().changeRole(row.id, role);
    await postChangeRefresh(row.id);
  };
  const remove = async () => {
    if (refuseInSampleMode()) return;
    if (!teamDeps.confirm(removeConfirmation(row))) return;
    store().setError(null);
    await store().removeRosterMember(row.id);
    await postChangeRefresh(row.id);
  };
  return (
    <li data-member={who} className="flex flex-wrap items-center gap-x-3 gap-y-2 border-t border-white/[0.05] py-3 first:border-t-0">
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          {row.status === 'active' && row.user_id ? (
            <button
              type="button"
              title="Open their report"
              className={`${LINK_BUTTON} truncate text-sm`}
              onClick={() => void store().openDispatcher(row.user_id as string)}
            >
              {who}
            </button>
          ) : (
            <span className="truncate text-sm text-slate-100">{who}</span>
          )}
          {invited && <Tag tone="warn">pending</Tag>}
        </div>
        <p className="mt-0.5 text-xs text-slate-400">
          {invited ? 'Invitation sent — not yet accepted' : `Joined ${formatShortDate(row.accepted_at ?? row.created_at)}`}
        </p>
      </div>
      {isOwner ? (
        <Tag tone="owner">owner</Tag>
      ) : (
        <div className="flex items-center gap-1">
          <div className="w-36">
            <Dropdown<GivenRole>
              size="sm"
              value={row.role === 'admin' ? 'admin' : 'dispatcher'}
              options={ROLE_CHOICES}
              onChange={(role) => void changeRole(role)}
              ariaLabel={`Role for ${who}`}
              align="end"
            />
          </div>
          {!invited && row.provisioned_at && (
            <button type="button" className={QUIET_LINK} onClick={() => void resetPasswordOf(row)}>
              Reset password
            </button>
          )}
          <button type="button" className={DANGER_LINK} onClick={() => void remove()}>
            {invited ? 'Revoke' : 'Remove'}
          </button>
        </div>
      )}
    </li>
  );
}

export function TeamMembersPanel() {
  const roster = useAccountStore((s) => s.orgRoster);
  const active = roster.filter((r) => r.status === 'active').length;
  const pending = roster.filter((r) => r.status === 'invited').length;
  return (
    <div className="space-y-4">
      <AddDispatcherForm />
      <CredentialsCard />
      <Card title="Members" aside={<span className="text-xs text-slate-400">{`${active} active${pending > 0 ? ` · ${pending} pending` : ''}`}</span>}>
        <ul>
          {roster.map((row) => (
            <TeamMemberRow key={row.id} row={row} />
          ))}
        </ul>
      </Card>
    </div>
  );
}
