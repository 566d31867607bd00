// Deleting the account, behind a typed confirmation.
import { useState, type FormEvent } from 'react';
import { deleteAccount } from '../../backend/api';
import { beginVoluntarySignOut, signOutOfApp } from '../../session/session';
import { signOutHook } from '../../session/signOutHooks';
import { useAccountStore } from '../../stores/accountStore';

const CONFIRM_WORD = 'DELETE';

/** The confirmation matches "DELETE" exactly, or the user's address in any letter case. */
export function confirmationMatches(text: string, email: string | null | undefined): boolean {
  const typed = text.trim();
  if (typed === CONFIRM_WORD) return true;
  return !!email && typed.toLowerCase() === email.trim().toLowerCase();
}

const DANGER_BUTTON =
  'rounded-lg border border-red-400/40 bg-red-500/15 px-4 py-2 text-sm font-semibold text-red-300 transition ' +
  'hover:bg-red-500/25 hover:text-red-200 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-red-400/50 ' +
  'disabled:pointer-events-none disabled:opacity-40';
const SECONDARY_BUTTON =
  'rounded-lg border border-white/10 bg-slate-800/80 px-4 py-2 text-sm font-medium text-slate-200 transition ' +
  'hover:bg-slate-700/80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50 ' +
  'disabled:pointer-events-none disabled:opacity-40';

export function DeleteAccountSection() {
  const user = useAccountStore((s) => s.user);
  const email = user?.email ?? null;
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const matches = confirmationMatches(text, email);

  const cancel = () => {
    setOpen(false);
    setText('');
    setError(null);
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (!matches || deleting) return;
    setError(null);
    setDeleting(true);
    // Said before the request goes out: a session check that learns the account is gone
    // must not tell the user their session "ended".
    const done = beginVoluntarySignOut();
    try {
      await deleteAccount();
    } catch (err) {
      done();
      setError(err instanceof Error ? err.message : 'Could not delete the account');
      setDeleting(false);
      return;
    }
    const userId = useAccountStore.getState().user?.id;
    if (userId) {
      try {
        await signOutHook('clearStoredCredentials')(userId);
      } catch {
        // Nothing the user can do about it now; the account is gone either way.
      }
    }
    try {
      await signOutOfApp();
    } finally {
      done();
    }
  };

  return (
    <section className="rounded-2xl border border-red-500/20 bg-red-500/[0.06] p-5" aria-labelledby="delete-account-title">
      {!open ? (
        <div className="flex flex-wrap items-center justify-between gap-4">
          <div className="min-w-0">
            <h3 id="delete-account-title" className="text-sm font-semibold text-slate-100">
              Delete account
            </h3>
            <p className="mt-1 text-sm text-slate-400">
              Permanently remove your login and your personal loads. This can&apos;t be undone.
            </p>
          </div>
          <button type="button" className={DANGER_BUTTON} onClick={() => setOpen(true)}>
            Delete account
          </button>
        </div>
      ) : (
        <form className="space-y-4" onSubmit={(e) => void onSubmit(e)} noValidate>
          <h3 id="delete-account-title" className="text-sm font-semibold text-slate-100">
            Delete account
          </h3>
          <p className="text-sm leading-relaxed text-slate-300">
            This permanently deletes your login and your personal loads and transcripts. It can&apos;t be undone.
            Loads captured for a company are the company&apos;s records: they stay with it, showing your email as who
            captured them. If you own an organization with no other members, it is deleted too, with its loads.
          </p>
          <div>
            <label htmlFor="delete-account-confirm" className="mb-1.5 block text-xs font-medium text-slate-300">
              Type <span className="font-mono text-red-300">{CONFIRM_WORD}</span>
              {email ? <> or {email}</> : null} to confirm
            </label>
            <input
              id="delete-account-confirm"
              autoComplete="off"
              spellCheck={false}
              className="block w-full rounded-lg border border-white/10 bg-slate-950/60 px-3 py-2.5 text-sm text-slate-100 focus:border-red-400/60 focus:outline-none focus:ring-2 focus:ring-red-400/20"
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </div>
          {error && (
            <p role="alert" className="text-sm text-red-400">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <button type="button" className={SECONDARY_BUTTON} disabled={deleting} onClick={cancel}>
              Cancel
            </button>
            <button type="submit" className={DANGER_BUTTON} disabled={!matches || deleting}>
              {deleting ? 'Deleting…' : 'Delete permanently'}
            </button>
          </div>
        </form>
      )}
    </section>
  );
}
