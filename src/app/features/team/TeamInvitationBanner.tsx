// Pending invitations on the capture screen, and the notice after joining a team.
import { useEffect, useState } from 'react';
import { isOrgAdmin, useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { InvitationRow } from './parts';

export const JOINED_NOTICE_MS = 6000;

export function TeamInvitationBanner() {
  const invites = useAccountStore((s) => s.invites);
  const joined = useAccountStore((s) => s.joinedNotice);
  const [error, setError] = useState<string | null>(null);

  // The joined notice goes after a while, unless invitations are still waiting.
  useEffect(() => {
    if (!joined) return undefined;
    const timer = setTimeout(() => {
      if (useAccountStore.getState().invites.length === 0) useAccountStore.getState().clearJoinedNotice();
    }, JOINED_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [joined]);

  if (invites.length === 0 && !joined) return null;

  const respond = async (id: string, accept: boolean) => {
    setError(null);
    const invite = useAccountStore.getState().invites.find((i) => i.id === id);
    const result = await useAccountStore.getState().respondToInvite(id, accept);
    if (!result.ok) {
      setError(result.error || 'Could not process the invitation');
      return;
    }
    if (!accept) return;
    if (isOrgAdmin(useAccountStore.getState().membership)) {
      useUiStore.getState().setAppMode('admin');
      return;
    }
    const name = invite?.organizations?.name;
    useAccountStore.setState({ joinedNotice: name ? `You've joined ${name}` : "You've joined the team" });
  };

  const heading =
    joined ?? (invites.length === 1 ? "You've been invited to a team" : `You have ${invites.length} team invitations`);
  return (
    <section
      aria-label="Team invitations"
      data-invitation-banner=""
      className="glass mx-4 mt-3 rounded-2xl border border-accent-400/25 px-5 py-4 sm:mx-6"
    >
      <h2 className="text-sm font-semibold text-slate-50">{heading}</h2>
      <p className="mt-0.5 text-sm text-slate-400">
        {joined
          ? "Loads you capture from now on appear on the organization's dashboard."
          : "Accept to join — your loads roll up to the organization's dashboard from then on."}
      </p>
      {error && (
        <p role="alert" className="mt-2 text-sm text-red-300">
          {error}
        </p>
      )}
      {invites.length > 0 && (
        <ul className="mt-3 space-y-2">
          {invites.map((invite) => (
            <InvitationRow key={invite.id} invite={invite} onRespond={(id, accept) => void respond(id, accept)}>
              <span className="font-medium text-slate-100">{invite.organizations?.name || 'Organization'}</span>
              <span className="text-slate-400"> · Joining as {invite.role}</span>
            </InvitationRow>
          ))}
        </ul>
      )}
    </section>
  );
}

export default TeamInvitationBanner;
