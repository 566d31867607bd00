// One dispatcher's report: their figures, how they run a call, outcomes, lanes and loads.
import { useMemo } from 'react';
import {
  MISSING_VALUE,
  formatBookingRatio,
  formatLastActive,
  formatMoney,
  formatProcessScore,
  formatRatePerMile,
} from '../../backend/format';
import { KpiTile } from '../../components/KpiTile';
import { useAccountStore } from '../../stores/accountStore';
import { DailyLoadsChart, LossReasonList, OutcomeTiles, StepPassList, VerdictCard } from '../stats/StatsParts';
import { MIN_SCORED_CALLS, dailySeries, teamRollup, teamVerdict, topLanes, type StatsLoad } from '../stats/stats';
import { Card, formatShortDate, DANGER_LINK, LINK_BUTTON, QUIET_LINK, Tag, capitalized, teamDeps } from './parts';
import { removeConfirmation, resetPasswordOf } from './TeamMembersPanel';
import { postChangeRefresh, refuseInSampleMode, useTeamConsoleStore } from './teamConsoleStore';

const LIMIT = 100;
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function LoadRow({ load }: { load: Record<string, unknown> }) {
  const miles = num(load.miles);
  const rate = num(load.rate_usd);
  const detail = [text(load.commodity), text(load.equipment_type), miles > 0 ? `${miles} mi` : ''].filter(Boolean).join(' · ');
  const noLane = !detail && !text(load.pickup_location) && !text(load.delivery_location);
  const outcome = load.outcome === 'booked' ? 'Booked' : load.outcome === 'lost' ? 'Lost' : 'Open';
  return (
    <li data-load="" className="flex items-start gap-3 border-t border-white/[0.05] py-2.5 first:border-t-0">
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-slate-100">{text(load.title) || 'Untitled load'}</p>
        {(detail || noLane) && <p className="truncate text-xs text-slate-400">{detail || 'No lane captured'}</p>}
        <p className="text-xs text-slate-300">
          {text(load.rate) || MISSING_VALUE}
          {rate > 0 && miles > 0 ? <span className="text-slate-400"> · {formatRatePerMile(rate / miles)}/mi</span> : null}
        </p>
      </div>
      <div className="flex shrink-0 flex-col items-end gap-1">
        <Tag tone={outcome === 'Booked' ? 'good' : outcome === 'Lost' ? 'bad' : 'plain'}>{outcome}</Tag>
        <span className="text-xs text-slate-400">{formatShortDate(text(load.created_at))}</span>
      </div>
    </li>
  );
}

export function DispatcherReport() {
  const dispatcherId = useTeamConsoleStore((s) => s.dispatcherId);
  const loads = useTeamConsoleStore((s) => s.loads);
  const rows = useTeamConsoleStore((s) => s.dispatcherLoads);
  const roster = useAccountStore((s) => s.orgRoster);
  const records = useMemo(() => teamRollup(loads as StatsLoad[], roster), [loads, roster]);
  const record = records.find((r) => r.userId === dispatcherId);
  const member = roster.find((r) => r.user_id === dispatcherId);
  const own = useMemo(() => (loads as StatsLoad[]).filter((l) => l.user_id === dispatcherId), [loads, dispatcherId]);
  const series = useMemo(() => dailySeries(own, 30), [own]);
  const lanes = useMemo(() => topLanes(rows as StatsLoad[], 5), [rows]);
  const close = () => useTeamConsoleStore.getState().closeDispatcher();

  if (!record) {
    return (
      <p className="text-sm text-slate-300">
        No longer on the team.{' '}
        <button type="button" className={LINK_BUTTON} onClick={close}>
          Back to all dispatchers
        </button>
      </p>
    );
  }

  const scored = (rows as StatsLoad[]).filter((l) => typeof l.call_score === 'number').length;
  const head = [
    record.role ? capitalized(record.role) : 'Former member',
    member?.accepted_at ? `joined ${formatShortDate(member.accepted_at)}` : '',
    `last load ${formatLastActive(record.lastActiveAt).toLowerCase()}`,
  ]
    .filter(Boolean)
    .join(' · ');
  const canManage = member && member.status === 'active' && member.role !== 'owner';
  const remove = async () => {
    if (!member || !teamDeps.confirm(removeConfirmation(member))) return;
    if (refuseInSampleMode()) return;
    await useTeamConsoleStore.getState().removeRosterMember(member.id);
    // As on the roster: removing oneself re-reads the membership and leaves the console.
    await postChangeRefresh(member.id);
    close();
  };
  const verdict = teamVerdict(record, records);
  const busiest = lanes[0]?.count ?? 1;

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <button type="button" className={`${LINK_BUTTON} text-xs`} onClick={close}>
            ← All dispatchers
          </button>
          <h3 className="mt-1 truncate text-lg font-semibold text-slate-50">{record.email}</h3>
          <p className="text-xs text-slate-400">{head}</p>
        </div>
        {canManage && (
          <div className="flex items-center gap-1">
            {member.provisioned_at && (
              <button type="button" className={QUIET_LINK} onClick={() => void resetPasswordOf(member)}>
                Reset password
              </button>
            )}
            <button type="button" className={DANGER_LINK} onClick={() => void remove()}>
              Remove
            </button>
          </div>
        )}
      </div>
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <KpiTile
          label="Call score"
          value={formatProcessScore({ processScore: record.processScore, scoredCalls: record.scoredCalls, callsNeeded: MIN_SCORED_CALLS })}
          note="steps completed"
        />
        <KpiTile label="Booking rate" value={formatBookingRatio(record.bookingRate)} note={`${record.booked} booked`} />
        <KpiTile label="Revenue booked" value={formatMoney(record.revenue, { compact: true })} />
        <KpiTile label="Avg rate per mile" value={formatRatePerMile(record.ratePerMile)} />
      </div>
      <Card title="Calls per day" aside={<span className="text-xs text-slate-400">Last 30 days</span>}>
        {series.some((n) => n > 0) ? (
          <DailyLoadsChart series={series} height={120} label={`Calls per day for ${record.email}`} />
        ) : (
          <p className="text-sm text-slate-400">No calls in the last 30 days.</p>
        )}
      </Card>
      <Card
        title="How they run a call"
        aside={scored > 0 ? <span className="text-xs text-slate-400">{`${scored} call${scored > 1 ? 's' : ''} reviewed`}</span> : undefined}
        note="Which steps they completed, read from the call transcript. Measures what was covered, never how they sounded."
      >
        {scored >= MIN_SCORED_CALLS ? (
          <div className="space-y-3">
            <VerdictCard label={verdict.label} detail={verdict.detail} verdict={verdict.verdict} />
            <StepPassList loads={rows as StatsLoad[]} />
          </div>
        ) : (
          <p className="text-sm text-slate-400">
            {scored > 0
              ? `${scored} of ${MIN_SCORED_CALLS} calls reviewed. Too few to read anything into yet.`
              : 'No calls reviewed yet. Reviews run automatically as calls are finished.'}
          </p>
        )}
      </Card>
      <Card title="Outcomes" note="Every call they've captured.">
        <OutcomeTiles stat={record} />
        <h4 className="mb-2 mt-4 text-xs font-semibold uppercase tracking-wider text-slate-400">Why loads were lost</h4>
        <LossReasonList stat={record} loads={rows as StatsLoad[]} />
      </Card>
      <Card title="Lanes they run" note="Busiest first.">
        {lanes.length === 0 ? (
          <p className="text-sm text-slate-400">No complete lanes captured yet.</p>
        ) : (
          <ul className="space-y-2">
            {lanes.map((lane) => (
              <li key={lane.lane} className="text-sm">
                <div className="flex items-baseline justify-between gap-3">
                  <span className="truncate text-slate-200">{lane.lane}</span>
                  <span className="shrink-0 text-xs text-slate-400">{`${lane.count}× · ${lane.booked} booked`}</span>
                </div>
                <div className="mt-1 h-1.5 rounded-full bg-white/[0.06]">
                  <div className="h-1.5 rounded-full bg-accent-400/70" style={{ width: `${(lane.count / busiest) * 100}%` }} />
                </div>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <Card
        title="Their loads"
        aside={
          rows.length > 0 ? (
            <span className="text-xs text-slate-400">
              {rows.length >= LIMIT ? `${rows.length} most recent` : `${rows.length} ${rows.length === 1 ? 'load' : 'loads'}`}
            </span>
          ) : undefined
        }
      >
        {rows.length === 0 ? (
          <p className="text-sm text-slate-400">This dispatcher hasn't captured any loads yet.</p>
        ) : (
          <ul>
            {rows.map((load) => (
              <LoadRow key={String(load.id)} load={load} />
            ))}
          </ul>
        )}
      </Card>
    </div>
  );
}
