// The back office: a dialog for staff with five tabs (their record of actions, the staff
// list, releases, weekly usage, feedback). Every tab reads its list afresh when chosen and
// asks the staff function for each change; the function checks that the caller is staff.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { DialogFrame } from '../../components/DialogFrame';
import { ToggleSwitch } from '../../components/ToggleSwitch';
import { callStaff } from '../../backend/api';
import { formatWhen } from '../../backend/format';
import { copyText } from '../../lib/copy';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { joinClasses } from '../../../core/joinClasses';
import { BUTTON_STYLES, Disclosure, SETTINGS_INPUT } from '../settings/kit';
import {
  QUOTE_CHIPS,
  testimonialCredit,
  websiteQuoteLine,
  type FeedbackEntry,
  type LeftOutAccount,
  type Release,
  type StaffAction,
  type StaffMember,
  type StoredTestimonial,
  type UsageWeek,
} from './staffText';

/** What the console reaches outside itself; tests put fakes in. */
export const staffConsoleDeps = {
  callStaff: (action: string, fields?: Record<string, unknown>) => callStaff<Record<string, unknown>>(action, fields),
  confirm: (text: string) => window.confirm(text),
  prompt: (text: string) => window.prompt(text),
  copy: (text: string) => copyText(text),
};

const TABS = [
  { id: 'alerts', label: 'Alerts' },
  { id: 'staff', label: 'Staff' },
  { id: 'releases', label: 'Releases' },
  { id: 'usage', label: 'Usage' },
  { id: 'feedback', label: 'Feedback' },
] as const;
type TabId = (typeof TABS)[number]['id'];

function errorMessage(err: unknown): string {
  return err instanceof Error && err.message ? err.message : 'Request failed';
}

/**
 * One tab's list from one answer field: read when the tab is shown, replaced by each
 * change's answer; a failure shows its message and keeps the last good list.
 */
function useStaffList<T>(readAction: string, field: string, onAnswer?: (answer: Record<string, unknown>) => void) {
  const [list, setList] = useState<T[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);

  const run = async (action: string, fields: Record<string, unknown> = {}): Promise<Record<string, unknown> | null> => {
    setBusy(true);
    setError(null);
    try {
      const answer = await staffConsoleDeps.callStaff(action, fields);
      if (!shown.current) return null;
      const next = answer?.[field];
      if (Array.isArray(next)) setList(next as T[]);
      if (answer) onAnswer?.(answer);
      return answer ?? {};
    } catch (err) {
      if (shown.current) setError(errorMessage(err));
      return null;
    } finally {
      if (shown.current) setBusy(false);
    }
  };

  useEffect(() => {
    shown.current = true;
    void run(readAction);
    return () => {
      shown.current = false;
    };
    // Read once each time the tab is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { list, busy, error, run };
}

function ErrorLine({ error }: { error: string | null }) {
  return error ? (
    <p role="alert" className="mb-3 rounded-lg border border-red-400/30 bg-red-500/10 px-3 py-2 text-sm text-red-300">
      {error}
    </p>
  ) : null;
}

const Loading = () => <p className="text-sm text-slate-400">Loading…</p>;
const Intro = ({ children }: { children: ReactNode }) => <p className="mb-4 text-sm leading-relaxed text-slate-400">{children}</p>;

function Chip({ tone, children }: { tone: string; children: ReactNode }) {
  return <span className={joinClasses('inline-flex rounded-full border px-2 py-0.5 text-xs font-medium', tone)}>{children}</span>;
}
const GREEN = 'border-emerald-400/30 bg-emerald-500/10 text-emerald-300';
const GREY = 'border-white/10 bg-white/5 text-slate-400';
const AMBER = 'border-amber-400/30 bg-amber-500/10 text-amber-300';

function EmailForm({ label, placeholder, button, busy, onSubmit }: { label: string; placeholder: string; button: string; busy: boolean; onSubmit: (email: string) => Promise<boolean> }) {
  const [email, setEmail] = useState('');
  const id = useId();
  return (
    <form
      className="mb-4 flex flex-wrap items-end gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        void onSubmit(email.trim()).then((ok) => ok && setEmail(''));
      }}
    >
      <label htmlFor={id} className="sr-only">
        {label}
      </label>
      <input
        id={id}
        type="email"
        value={email}
        placeholder={placeholder}
        onChange={(e) => setEmail(e.target.value)}
        className={joinClasses(SETTINGS_INPUT, 'min-w-0 flex-1 basis-48')}
      />
      <button type="submit" className={BUTTON_STYLES.primary} disabled={busy || email.trim() === ''}>
        {button}
      </button>
    </form>
  );
}

export function StaffActivityList() {
  const { list, error } = useStaffList<StaffAction>('alerts', 'audit');
  if (error) return <ErrorLine error={error} />;
  if (!list) return <Loading />;
  return (
    <section aria-labelledby="staff-activity">
      <h3 id="staff-activity" className="mb-2 text-sm font-semibold text-slate-100">
        Staff activity
      </h3>
      {list.length === 0 ? (
        <p className="text-sm text-slate-400">Nothing yet.</p>
      ) : (
        <ul className="space-y-1.5 text-sm text-slate-300">
          {list.map((entry) => (
            <li key={entry.id}>
              {formatWhen(entry.created_at)} · {entry.actor_email} · {entry.action}
              {entry.target_email ? ` · ${entry.target_email}` : ''}
              {entry.details?.result ? ` · ${entry.details.result}` : ''}
              {entry.reason ? ` — “${entry.reason}”` : ''}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function StaffListTab() {
  const { list, busy, error, run } = useStaffList<StaffMember>('staff_list', 'staff');
  const me = useAccountStore((s) => s.user?.id ?? null);
  const lastOne = (list?.length ?? 0) <= 1;
  return (
    <>
      <Intro>Staff use the app like anyone else and also see this panel. They must already have an account.</Intro>
      <EmailForm
        label="New staff email"
        placeholder="Email of an existing account"
        button="Add"
        busy={busy}
        onSubmit={async (email) => (await run('staff_add', { email })) !== null}
      />
      <ErrorLine error={error} />
      {!list ? (
        <Loading />
      ) : (
        <ul className="divide-y divide-white/[0.06]">
          {list.map((member) => (
            <li key={member.user_id} className="flex items-center justify-between gap-3 py-2">
              <div className="min-w-0">
                <p className="truncate text-sm text-slate-100">
                  {member.email}
                  {member.user_id === me ? ' (you)' : ''}
                </p>
                <p className="text-xs text-slate-400">
                  added by {member.added_by || 'founding'} · {formatWhen(member.created_at)}
                </p>
              </div>
              <button
                type="button"
                className={BUTTON_STYLES.secondary}
                disabled={busy || lastOne}
                title={lastOne ? 'The last staff member cannot be removed' : 'Remove from staff'}
                onClick={() => void run('staff_remove', { user_id: member.user_id })}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

function Switch({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void }) {
  const id = useId();
  return (
    <span className="inline-flex items-center gap-2 text-xs text-slate-300">
      <ToggleSwitch role="switch" checked={checked} disabled={disabled} onChange={onChange} aria-labelledby={id} />
      <span id={id}>{label}</span>
    </span>
  );
}

export function ReleasesTab() {
  const { list, busy, error, run } = useStaffList<Release>('releases_list', 'releases');
  const { confirm } = staffConsoleDeps;
  const update = (version: string, fields: Record<string, unknown>) => void run('release_update', { version, ...fields });
  return (
    <>
      <Intro>
        New versions appear here as drafts after the release workflow runs. Publish to offer one to .exe installs; tick Live in Store
        once the Store shows it. Required blocks older copies until they update.
      </Intro>
      <ErrorLine error={error} />
      {!list ? (
        <Loading />
      ) : list.length === 0 ? (
        <p className="text-sm text-slate-400">No releases yet.</p>
      ) : (
        <ul className="space-y-3">
          {list.map((r) => {
            const published = r.status === 'published';
            return (
              <li key={r.version} data-release={r.version} className="rounded-xl border border-white/[0.08] p-3">
                <div className="flex flex-wrap items-center gap-2">
                  <span className="text-sm font-semibold text-slate-100">v{r.version}</span>
                  <Chip tone={published ? GREEN : GREY}>{published ? 'Published' : 'Draft'}</Chip>
                  {r.required ? <Chip tone={AMBER}>Required</Chip> : null}
                  <span className="text-xs text-slate-400">
                    {published && r.published_at ? `published ${formatWhen(r.published_at)}` : `built ${formatWhen(r.created_at)}`}
                  </span>
                </div>
                {r.notes ? <p className="mt-2 whitespace-pre-line text-sm text-slate-300">{r.notes}</p> : null}
                <div className="mt-3 flex flex-wrap items-center gap-4">
                  <button
                    type="button"
                    className={published ? BUTTON_STYLES.secondary : BUTTON_STYLES.primary}
                    disabled={busy}
                    onClick={() => {
                      if (published) {
                        if (confirm(`Unpublish v${r.version}? Clients stop being offered it.`)) update(r.version, { status: 'draft' });
                      } else if (confirm(`Publish v${r.version} to every .exe install?`)) {
                        update(r.version, { status: 'published' });
                      }
                    }}
                  >
                    {published ? 'Unpublish' : 'Publish'}
                  </button>
                  <Switch
                    label="Required"
                    checked={r.required}
                    disabled={busy}
                    onChange={(on) => {
                      if (!on || confirm(`Make v${r.version} required? Every older copy will be locked until it updates.`)) {
                        update(r.version, { required: on });
                      }
                    }}
                  />
                  <Switch label="Live in Store" checked={r.store_live} disabled={busy} onChange={(on) => update(r.version, { store_live: on })} />
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}

const USAGE_COLUMNS: Array<{ label: string; hint?: string; value: (w: UsageWeek) => string }> = [
  // A bare date would be read as midnight UTC, the day before west of Greenwich: it is the
  // Monday in the backend's zone, shown as that calendar day.
  { label: 'Week of', value: (w) => `${formatWhen(`${w.week_start.slice(0, 10)}T00:00:00`)}${w.is_current ? ' so far' : ''}` },
  { label: 'Active', hint: 'Distinct accounts that saved at least one load', value: (w) => String(w.active_dispatchers) },
  {
    label: 'Loads / day',
    hint: 'Loads per active dispatcher per day they saved any',
    value: (w) => (w.loads_per_active_day === null || w.loads_per_active_day === undefined ? '—' : String(w.loads_per_active_day)),
  },
  {
    label: 'Copied',
    hint: 'Share of loads where Copy for driver was pressed',
    value: (w) => (w.copy_rate === null || w.copy_rate === undefined ? '—' : `${Math.round(Number(w.copy_rate) * 100)}%`),
  },
  { label: 'Signups', hint: 'Accounts created that week', value: (w) => String(w.signups) },
  { label: 'Saved one', hint: '...who saved a load', value: (w) => (w.signups ? `${w.signups_saved_first} of ${w.signups}` : '—') },
  {
    label: 'Came back',
    hint: '...who saved a load the week after signing up',
    value: (w) => (w.signups && w.signups_returned !== null && w.signups_returned !== undefined ? `${w.signups_returned} of ${w.signups}` : '—'),
  },
  {
    label: 'Min / user',
    hint: 'Talk minutes per account that recorded',
    value: (w) => (w.talk_users ? String(Math.round(w.talk_minutes / w.talk_users)) : '—'),
  },
];

export function UsageDashboardTab() {
  const [dashboard, setDashboard] = useState<{ weeks: UsageWeek[]; timezone: string } | null>(null);
  const readWeeks = (answer: Record<string, unknown>) => {
    if (Array.isArray(answer.weeks)) {
      setDashboard({ weeks: answer.weeks as UsageWeek[], timezone: typeof answer.timezone === 'string' ? answer.timezone : 'Asia/Tashkent' });
    }
  };
  const { list: excluded, busy, error, run } = useStaffList<LeftOutAccount>('usage_dashboard', 'excluded', readWeeks);
  // After a change the weeks are read again, since the left-out accounts move the figures.
  const change = async (action: string, fields: Record<string, unknown>) => {
    const answer = await run(action, fields);
    if (answer) await run('usage_dashboard');
    return answer !== null;
  };

  const weeks = dashboard ? [...dashboard.weeks].reverse() : [];
  const since = dashboard?.weeks.find((w) => w.copy_tracking_since)?.copy_tracking_since;
  return (
    <>
      <ErrorLine error={error} />
      {!dashboard ? (
        <Loading />
      ) : (
        <>
          <div className="overflow-x-auto">
            <table className="w-full min-w-[36rem] text-left text-sm">
              <thead>
                <tr className="text-xs text-slate-400">
                  {USAGE_COLUMNS.map((c) => (
                    <th key={c.label} scope="col" title={c.hint} className="px-2 py-1.5 font-medium">
                      {c.label}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {weeks.map((w) => (
                  <tr key={w.week_start} className="border-t border-white/[0.06] text-slate-200">
                    {USAGE_COLUMNS.map((c) => (
                      <td key={c.label} className="px-2 py-1.5 tabular-nums">
                        {c.value(w)}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="mt-3 text-xs leading-relaxed text-slate-400">
            Weeks start Monday, {dashboard.timezone} time. Staff and the accounts below are left out.{' '}
            {since
              ? `Copies have been recorded since ${formatWhen(since)}; the Copied column counts only loads saved after that.`
              : 'Copies are recorded from the first copy after this shipped, so Copied is empty until then.'}
          </p>
        </>
      )}
      <section aria-labelledby="usage-left-out" className="mt-6">
        <h3 id="usage-left-out" className="mb-2 text-sm font-semibold text-slate-100">
          Left out of these numbers
        </h3>
        <EmailForm
          label="Account to leave out"
          placeholder="Tester or demo account email"
          button="Leave out"
          busy={busy}
          onSubmit={(email) => change('usage_exclude', { email })}
        />
        {excluded && excluded.length === 0 ? <p className="text-sm text-slate-400">Nobody besides staff.</p> : null}
        <ul className="divide-y divide-white/[0.06]">
          {(excluded ?? []).map((account) => (
            <li key={account.user_id} className="flex items-center justify-between gap-3 py-2 text-sm text-slate-200">
              <span className="truncate">{account.email}</span>
              <button type="button" className={BUTTON_STYLES.secondary} disabled={busy} onClick={() => void change('usage_include', { user_id: account.user_id })}>
                Count again
              </button>
            </li>
          ))}
        </ul>
      </section>
    </>
  );
}

const ANSWER_LABELS = [
  ['worked', 'Worked'],
  ['failed', 'Failed'],
  ['change', 'Would change'],
] as const;

function QuoteBlock({ t, busy, copiedId, onDecide, onCopy }: { t: StoredTestimonial; busy: boolean; copiedId: string | null; onDecide: (fields: Record<string, unknown>) => void; onCopy: () => void }) {
  const { confirm, prompt } = staffConsoleDeps;
  const chip = QUOTE_CHIPS[t.status];
  const credit = testimonialCredit(t);
  return (
    <div className="mt-3 rounded-lg border border-white/[0.08] bg-slate-950/30 p-3">
      <Chip tone={chip.tone}>{chip.label}</Chip>
      <p className="mt-2 text-xs text-slate-400">
        credit: {credit}
        {t.logo_permission ? ' · logo allowed' : ''} · consented {formatWhen(t.consented_at)}
      </p>
      <blockquote className="mt-2 whitespace-pre-line text-sm text-slate-100">“{t.quote}”</blockquote>
      <div className="mt-2">
        <Disclosure label="Consent wording they agreed to">
          <p className="whitespace-pre-line text-xs text-slate-400">{t.consent_text}</p>
        </Disclosure>
      </div>
      {t.decided_at ? (
        <p className="mt-2 text-xs text-slate-400">
          {t.status} by {t.decided_by_email || 'staff'} · {formatWhen(t.decided_at)}
          {t.decision_note ? ` · ${t.decision_note}` : ''}
        </p>
      ) : null}
      <div className="mt-3 flex flex-wrap gap-2">
        {t.status === 'pending' ? (
          <>
            <button
              type="button"
              className={BUTTON_STYLES.primary}
              disabled={busy}
              onClick={() => {
                if (confirm(`Approve this quote for the website, credited to "${credit}"?`)) onDecide({ decision: 'approved' });
              }}
            >
              Approve for website
            </button>
            <button
              type="button"
              className={BUTTON_STYLES.secondary}
              disabled={busy}
              onClick={() => {
                const reason = prompt('Why is it not going on the website?');
                if (reason !== null) onDecide({ decision: 'rejected', reason });
              }}
            >
              Reject
            </button>
          </>
        ) : null}
        {t.status === 'approved' ? (
          <button type="button" className={BUTTON_STYLES.secondary} onClick={onCopy}>
            {copiedId === t.id ? 'Copied' : 'Copy for website'}
          </button>
        ) : null}
        {t.status !== 'withdrawn' ? (
          <button
            type="button"
            className={BUTTON_STYLES.secondary}
            disabled={busy}
            onClick={() => {
              const reason = prompt('Who asked to withdraw it, and when?');
              if (reason !== null) onDecide({ decision: 'withdrawn', reason });
            }}
          >
            Withdrawn by author
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function FeedbackReviewTab() {
  const { list, busy, error, run } = useStaffList<FeedbackEntry>('feedback_list', 'feedback');
  const [copiedId, setCopiedId] = useState<string | null>(null);
  return (
    <>
      <Intro>
        Feedback from the app, newest first. Answers are never published. A quote may go on the website only when its author ticked the
        separate box and it is approved here; withdraw it the moment they ask, then take it off the site.
      </Intro>
      <ErrorLine error={error} />
      {!list ? (
        <Loading />
      ) : list.length === 0 ? (
        <p className="text-sm text-slate-400">No feedback yet.</p>
      ) : (
        <ul className="space-y-3">
          {list.map((entry) => (
            <li
              key={entry.id}
              data-feedback={entry.id}
              className={joinClasses('rounded-xl border border-white/[0.08] p-3', entry.reviewed_at && 'opacity-70')}
            >
              <div className="flex items-start justify-between gap-3">
                <p className="min-w-0 text-xs text-slate-300">
                  {entry.email ?? 'deleted account'}
                  {entry.org_name ? ` · ${entry.org_name}` : ''}
                  {entry.lane ? ` · after ${entry.lane}` : entry.source === 'menu' ? ' · from the menu' : ''}
                  {entry.app_version ? ` · v${entry.app_version}` : ''}
                </p>
                <p className="shrink-0 text-xs text-slate-400">
                  {formatWhen(entry.created_at)}{' '}
                  {entry.reviewed_at ? (
                    'read'
                  ) : (
                    <button type="button" className={BUTTON_STYLES.link} disabled={busy} onClick={() => void run('feedback_reviewed', { feedback_id: entry.id })}>
                      Mark read
                    </button>
                  )}
                </p>
              </div>
              {ANSWER_LABELS.filter(([key]) => entry[key] !== '').map(([key, label]) => (
                <p key={key} className="mt-2 whitespace-pre-line text-sm text-slate-200">
                  <span className="font-semibold text-slate-100">{label}: </span>
                  {entry[key]}
                </p>
              ))}
              {entry.testimonial ? (
                <QuoteBlock
                  t={entry.testimonial}
                  busy={busy}
                  copiedId={copiedId}
                  onDecide={(fields) => void run('testimonial_decide', { consent_id: entry.testimonial!.id, ...fields })}
                  onCopy={() => {
                    void staffConsoleDeps.copy(websiteQuoteLine(entry.testimonial!)).then((ok) => ok && setCopiedId(entry.testimonial!.id));
                  }}
                />
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

const TAB_CONTENT: Record<TabId, () => JSX.Element> = {
  alerts: StaffActivityList,
  staff: StaffListTab,
  releases: ReleasesTab,
  usage: UsageDashboardTab,
  feedback: FeedbackReviewTab,
};

export function StaffConsole() {
  const open = useUiStore((s) => s.openModal === 'staff');
  const [tab, setTab] = useState<TabId>('alerts');
  // Each opening starts at the first tab.
  useEffect(() => {
    if (open) setTab('alerts');
  }, [open]);
  const Content = TAB_CONTENT[tab];
  const panelId = useId();
  return (
    <DialogFrame
      open={open}
      onClose={() => useUiStore.getState().closeModal()}
      title="Staff"
      subtitle="Visible to RozevIZ staff only."
      icon="shield"
      width="xl"
      toolbar={
        <div role="tablist" aria-label="Back office" className="flex flex-wrap gap-1">
          {TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              aria-controls={panelId}
              className={joinClasses(
                'rounded-lg px-3 py-1.5 text-sm font-medium',
                tab === t.id ? 'bg-accent-500/15 text-accent-200 ring-1 ring-inset ring-accent-400/30' : 'text-slate-400 hover:bg-white/5 hover:text-slate-200',
              )}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
      }
    >
      <div role="tabpanel" id={panelId} aria-label={TABS.find((t) => t.id === tab)?.label}>
        {open ? <Content key={tab} /> : null}
      </div>
    </DialogFrame>
  );
}

export default StaffConsole;
