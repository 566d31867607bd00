// My stats, "How you're running calls": the dispatcher's own figures over their newest
// 200 loads, the verdict against the peers' medians, the per-step list, outcomes, loss
// reasons and calls per day.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import type { LoadRow } from '../../../core/loads';
import { fetchPeerMedians, type PeerMedians } from '../../backend/api';
import { backendClient } from '../../backend/client';
import { serverErrorText } from '../../backend/errors';
import { formatBookingRatio, formatMoney, formatProcessScore, formatRatePerMile, pluralize } from '../../backend/format';
import { fetchStatsLoads } from '../../backend/loads';
import { DialogFrame } from '../../components/DialogFrame';
import { KpiTile } from '../../components/KpiTile';
import { useAccountStore } from '../../stores/accountStore';
import { useCaptureStore } from '../../stores/captureStore';
import { useUiStore } from '../../stores/uiStore';
import { DailyLoadsChart, LossReasonList, OutcomeTiles, StepPassList, VerdictCard } from './StatsParts';
import { MIN_SCORED_CALLS, dailySeries, teamRollup, verdictFor, type TeamMemberStats } from './stats';

/** Reaches outside the dialog; tests put fakes in. */
export const myStatsDeps = {
  fetchStatsLoads: (userId: string) => fetchStatsLoads(backendClient(), userId),
  fetchPeerMedians: () => fetchPeerMedians(),
};

export const STATS_READ_FAILED_TEXT = "Couldn't read your calls.";
const STATS_READ_FALLBACK_TEXT = 'Could not read your loads';

type Reading =
  | { state: 'loading' }
  | { state: 'failed'; reason: string }
  | { state: 'ready'; loads: LoadRow[]; medians: PeerMedians | null };

/** The dispatcher's own entry: every load read is theirs, so each counts in it. */
export function myStats(loads: readonly LoadRow[], user: { id: string; email?: string | null }, role: string | null): TeamMemberStats {
  const own = loads.map((load) => (load.user_id ? load : { ...load, user_id: user.id }));
  const rows = teamRollup(own, [{ user_id: user.id, invited_email: user.email ?? '', role, status: 'active' }]);
  // Picked by id: a row stamped with another id would make a former entry sort first.
  return rows.find((row) => row.userId === user.id) as TeamMemberStats;
}

function Section({ title, note, aside, children }: { title: string; note?: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="space-y-2.5">
      <div className="flex items-baseline justify-between gap-3">
        <h3 className="text-sm font-semibold text-slate-100">{title}</h3>
        {aside}
      </div>
      {note ? <p className="-mt-1.5 text-xs text-slate-500">{note}</p> : null}
      {children}
    </section>
  );
}

function Message({ title, text }: { title: string; text?: string }) {
  return (
    <div className="py-10 text-center">
      <p className="text-sm font-semibold text-slate-200">{title}</p>
      {text ? <p className="mt-1 text-xs text-slate-400">{text}</p> : null}
    </div>
  );
}

function StatsBody() {
  const user = useAccountStore((s) => s.user);
  const role = useAccountStore((s) => s.membership?.role ?? null);
  const holdsLoad = useCaptureStore((s) => s.currentLoadId !== null || s.extractedData !== null);
  const [reading, setReading] = useState<Reading>({ state: 'loading' });
  const userId = user?.id ?? null;

  useEffect(() => {
    if (!userId) return undefined;
    let alive = true;
    setReading({ state: 'loading' });
    Promise.all([myStatsDeps.fetchStatsLoads(userId), myStatsDeps.fetchPeerMedians().catch(() => null)]).then(
      ([loads, medians]) => {
        if (alive) setReading({ state: 'ready', loads, medians });
      },
      (err: unknown) => {
        // Only a short, plain reason reaches the dispatcher; anything technical stays in the log.
        console.warn('stats read failed:', err instanceof Error ? err.message : err);
        if (alive) setReading({ state: 'failed', reason: serverErrorText(err) ?? STATS_READ_FALLBACK_TEXT });
      },
    );
    return () => {
      alive = false;
    };
  }, [userId]);

  const stats = useMemo(
    () => (user && reading.state === 'ready' ? myStats(reading.loads, user, role) : null),
    [user, role, reading],
  );

  if (!user || reading.state === 'loading') return <Message title="Loading…" />;
  if (reading.state === 'failed') return <Message title={STATS_READ_FAILED_TEXT} text={reading.reason} />;
  if (!stats || stats.total === 0) {
    return holdsLoad ? (
      <Message title="Your first call is being reviewed." text="It will show up here in a moment. Close and reopen this to refresh." />
    ) : (
      <Message title="No calls captured yet." text="Run a broker call and it will show up here." />
    );
  }

  const { loads, medians } = reading;
  const enough = stats.scoredCalls >= MIN_SCORED_CALLS;
  const verdict = verdictFor(stats, medians?.medianProcessScore ?? null, medians?.medianBookingRate ?? null, medians?.peerCount ?? 0);
  const series = dailySeries(loads, 30);
  return (
    <div className="space-y-6">
      <Section
        title="Your figures"
        aside={stats.scoredCalls > 0 ? <span className="text-xs text-slate-400">{pluralize(stats.scoredCalls, 'call')} reviewed</span> : null}
      >
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
          <KpiTile label="Call score" value={formatProcessScore({ ...stats, callsNeeded: MIN_SCORED_CALLS })} note="steps completed" />
          <KpiTile label="Booking rate" value={formatBookingRatio(stats.bookingRate)} note={`${stats.booked} booked`} />
          <KpiTile label="Revenue booked" value={formatMoney(stats.revenue, { compact: true })} />
          <KpiTile label="Avg rate per mile" value={formatRatePerMile(stats.ratePerMile)} />
        </div>
        {enough ? <VerdictCard {...verdict} /> : null}
      </Section>
      <Section title="Per step">
        {enough ? (
          <StepPassList loads={loads} />
        ) : (
          <p className="text-sm text-slate-400">
            {stats.scoredCalls > 0
              ? `${stats.scoredCalls} of ${MIN_SCORED_CALLS} calls reviewed. Too few to read anything into yet.`
              : 'No calls reviewed yet. Reviews run automatically as calls are finished.'}
          </p>
        )}
      </Section>
      <Section title="Outcomes" note="Every call you've captured.">
        <OutcomeTiles stat={stats} />
      </Section>
      <Section title="Why loads were lost">
        <LossReasonList stat={stats} loads={loads} possessive />
      </Section>
      <Section title="Calls per day" note="Your last 30 days.">
        {series.some((n) => n > 0) ? (
          <DailyLoadsChart series={series} label="Your calls per day" />
        ) : (
          <p className="text-sm text-slate-400">No calls in the last 30 days.</p>
        )}
      </Section>
    </div>
  );
}

export default function MyStatsDialog() {
  const open = useUiStore((s) => s.openModal === 'stats');
  return (
    <DialogFrame
      open={open}
      onClose={() => useUiStore.getState().closeModal()}
      title="How you're running calls"
      subtitle="Steps you completed, read from your call transcripts. Measures what was covered, never how you sounded."
      icon="bar-chart"
      width="xl"
    >
      {open ? <StatsBody /> : null}
    </DialogFrame>
  );
}
