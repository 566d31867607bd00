// The console's Settings: the organisation's name, the backlog review, sample data, the
// membership and signing out, and the account deletion.
import { useEffect, useState, type FormEvent } from 'react';
import { ToggleSwitch } from '../../components/ToggleSwitch';
import { signOutOfApp } from '../../session/session';
import { useAccountStore } from '../../stores/accountStore';
import { DeleteAccountSection } from '../account/DeleteAccountSection';
import { Card, INPUT, PRIMARY_BUTTON, SECONDARY_BUTTON } from './parts';
import { refuseInSampleMode, useTeamConsoleStore } from './teamConsoleStore';

function NameCard() {
  const current = useAccountStore((s) => s.membership?.organizations?.name ?? '');
  const [name, setName] = useState(current);
  const [saved, setSaved] = useState(false);
  useEffect(() => setName(current), [current]);
  useEffect(() => {
    if (!saved) return undefined;
    const timer = setTimeout(() => setSaved(false), 2000);
    return () => clearTimeout(timer);
  }, [saved]);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const console = useTeamConsoleStore.getState();
    console.setError(null);
    if (refuseInSampleMode()) return;
    if (!name.trim()) return;
    const result = await console.renameOrg(name);
    if (result.ok) setSaved(true);
    else console.setError(result.error);
  };
  return (
    <Card title="Organization name" note="Shown to everyone on the team.">
      <form className="flex flex-wrap items-center gap-2" onSubmit={(e) => void submit(e)}>
        <input aria-label="Organization name" className={`${INPUT} min-w-0 flex-1`} value={name} onChange={(e) => setName(e.target.value)} />
        <button type="submit" className={PRIMARY_BUTTON}>
          Save
        </button>
        {saved && (
          <span role="status" className="text-sm text-emerald-300">
            Saved.
          </span>
        )}
      </form>
    </Card>
  );
}

function BacklogCard() {
  const backlog = useTeamConsoleStore((s) => s.backlog);
  const demo = useAccountStore((s) => s.demoMode);
  const run = () => {
    if (refuseInSampleMode()) return;
    void useTeamConsoleStore.getState().runBacklog();
  };
  return (
    <Card
      title="Review backlog"
      note="Scores every finished call that hasn't been reviewed yet. Runs in batches, so a team switching this on for the first time may see it work for a while."
    >
      <div className="flex flex-wrap items-center gap-3">
        <button type="button" className={SECONDARY_BUTTON} disabled={backlog.running || demo} onClick={run}>
          {backlog.running ? 'Reviewing…' : 'Review unreviewed calls'}
        </button>
        {backlog.message && (
          <span role="status" className={backlog.tone === 'warn' ? 'text-sm text-amber-300' : 'text-sm text-slate-400'}>
            {backlog.message}
          </span>
        )}
      </div>
    </Card>
  );
}

function MembershipCard() {
  const membership = useAccountStore((s) => s.membership);
  const leave = async () => {
    const console = useTeamConsoleStore.getState();
    console.setError(null);
    if (refuseInSampleMode()) return;
    const result = await useAccountStore.getState().leaveOrg();
    await useAccountStore.getState().refreshOrgContext();
    // After the re-read: a membership that changed refreshes the console, clearing its error line.
    if (!result.ok) console.setError(result.error || 'Could not leave organization');
  };
  const owner = membership?.role === 'owner';
  return (
    <Card>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="min-w-0 flex-1 text-sm text-slate-300">
          {owner
            ? "You own this organization. Ownership can't be transferred yet, so the owner account can't leave."
            : `You're an admin of ${membership?.organizations?.name || 'this organization'}.`}
        </p>
        <div className="flex items-center gap-2">
          {!owner && (
            <button type="button" className={SECONDARY_BUTTON} onClick={() => void leave()}>
              Leave organization
            </button>
          )}
          <button type="button" className={SECONDARY_BUTTON} onClick={() => void signOutOfApp()}>
            Sign out
          </button>
        </div>
      </div>
    </Card>
  );
}

export function AdminSettingsPanel() {
  const demo = useAccountStore((s) => s.demoMode);
  return (
    <div className="space-y-4">
      <NameCard />
      <BacklogCard />
      <Card title="Sample data" note="Swaps in an invented organization so the console can be shown without exposing real dispatchers' numbers.">
        <label className="flex items-center justify-between gap-3">
          <span>
            <span className="block text-sm font-medium text-slate-100">Show sample data</span>
            <span className="block text-xs text-slate-400">Nothing is written while this is on</span>
          </span>
          <ToggleSwitch role="switch" checked={demo} onChange={(on: boolean) => useAccountStore.getState().setDemoMode(on)} aria-label="Show sample data" />
        </label>
      </Card>
      <MembershipCard />
      <DeleteAccountSection />
    </div>
  );
}
