// Small pieces the team console's views share: buttons, cards, tags and the confirmation.
import type { ReactNode } from 'react';
import type { Invitation } from '../../backend/organizations';
import { joinClasses } from '../../../core/joinClasses';

/** Reaches outside the console; tests put fakes in. */
export const teamDeps = {
  confirm: (text: string) => window.confirm(text),
};

export const PRIMARY_BUTTON =
  'inline-flex items-center justify-center gap-2 rounded-lg bg-accent-500 px-4 py-2 text-sm font-semibold text-accent-ink transition ' +
  'hover:bg-accent-400 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-300/60 disabled:pointer-events-none disabled:opacity-50';
export const SECONDARY_BUTTON =
  'inline-flex items-center justify-center gap-2 rounded-lg border border-white/10 bg-slate-800/80 px-3 py-1.5 text-sm font-medium text-slate-200 transition ' +
  'hover:bg-slate-700/80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50 disabled:pointer-events-none disabled:opacity-40';
export const LINK_BUTTON =
  'rounded text-left font-medium text-accent-300 hover:text-accent-200 hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50';
export const DANGER_LINK =
  'rounded px-2 py-1 text-xs font-medium text-red-300 hover:bg-red-500/10 hover:text-red-200 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-red-400/50';
export const QUIET_LINK =
  'rounded px-2 py-1 text-xs font-medium text-slate-300 hover:bg-white/5 hover:text-slate-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50';
export const INPUT =
  'w-full rounded-lg border border-white/10 bg-slate-900/70 px-3 py-2 text-sm text-slate-100 placeholder:text-slate-400 ' +
  'focus:border-accent-400/60 focus:outline-none focus:ring-2 focus:ring-accent-400/30';

export function Card({ title, note, aside, children }: { title?: string; note?: ReactNode; aside?: ReactNode; children?: ReactNode }) {
  return (
    <section className="glass rounded-2xl border border-white/[0.06] p-5">
      {(title || aside) && (
        <div className="mb-3 flex items-start justify-between gap-3">
          <div className="min-w-0">
            {title && <h3 className="text-sm font-semibold text-slate-100">{title}</h3>}
            {note && <p className="mt-0.5 text-xs leading-relaxed text-slate-400">{note}</p>}
          </div>
          {aside}
        </div>
      )}
      {children}
    </section>
  );
}

export function Tag({ children, tone = 'plain' }: { children: ReactNode; tone?: 'plain' | 'owner' | 'warn' | 'good' | 'bad' }) {
  return (
    <span
      className={joinClasses(
        'inline-flex shrink-0 items-center rounded-full px-2 py-0.5 text-[11px] font-semibold leading-4',
        tone === 'owner' && 'bg-accent-500/15 text-accent-200 ring-1 ring-inset ring-accent-400/30',
        tone === 'warn' && 'bg-amber-500/15 text-amber-200',
        tone === 'good' && 'bg-emerald-500/15 text-emerald-200',
        tone === 'bad' && 'bg-red-500/15 text-red-200',
        tone === 'plain' && 'bg-white/[0.06] text-slate-300',
      )}
    >
      {children}
    </span>
  );
}

export function ErrorLine({ text }: { text: string | null | undefined }) {
  if (!text) return null;
  return (
    <p role="alert" className="rounded-lg border border-red-500/25 bg-red-500/10 px-3 py-2 text-sm text-red-200">
      {text}
    </p>
  );
}

export function capitalized(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

/** "Aug 19": a row's date in the team lists; empty when there is none. */
export function formatShortDate(text: string | null | undefined): string {
  const date = text ? new Date(text) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' }) : '';
}

/** One invitation with its Accept and Decline buttons (the settings and the banner). */
export function InvitationRow({
  invite,
  children,
  onRespond,
}: {
  invite: Invitation;
  children: ReactNode;
  onRespond: (id: string, accept: boolean) => void;
}) {
  return (
    <li className="flex flex-wrap items-center justify-between gap-2">
      <span className="min-w-0 text-sm">{children}</span>
      <span className="flex gap-2">
        <button type="button" className={PRIMARY_BUTTON} onClick={() => onRespond(invite.id, true)}>
          Accept
        </button>
        <button type="button" className={SECONDARY_BUTTON} onClick={() => onRespond(invite.id, false)}>
          Decline
        </button>
      </span>
    </li>
  );
}
