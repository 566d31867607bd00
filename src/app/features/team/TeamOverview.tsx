// Overview: the team's figures, calls per day and one row per dispatcher.
import { useMemo, type KeyboardEvent } from 'react';
import { joinClasses } from '../../../core/joinClasses';
import { MISSING_VALUE, formatBookingRatio, formatMoney, formatProcessScore, formatRatePerMile } from '../../backend/format';
import { KpiTile } from '../../components/KpiTile';
import { useAccountStore } from '../../stores/accountStore';
import { DailyLoadsChart, Sparkline } from '../stats/StatsParts';
import { MIN_SCORED_CALLS, dailySeries, teamRollup, type StatsLoad, type TeamMemberStats } from '../stats/stats';
import { Card, Tag } from './parts';
import { useTeamConsoleStore } from './teamConsoleStore';

function sum(records: readonly TeamMemberStats[], pick: (r: TeamMemberStats) => number): number {
  return records.reduce((total, r) => total + pick(r), 0);
}

export function RoleTag({ role }: { role: string | null }) {
  if (!role) return <Tag tone="warn">left org</Tag>;
  return <Tag tone={role === 'owner' ? 'owner' : 'plain'}>{role}</Tag>;
}

const PERFORMANCE_COLUMNS = ['Dispatcher', 'Process', 'Booked', 'Booking rate', 'Revenue', '$ / mile', 'Calls', 'Last 14 days'];

function PerformanceRow({ record }: { record: TeamMemberStats }) {
  const open = () => void useTeamConsoleStore.getState().openDispatcher(record.userId);
  const opens = record.role !== null;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  const low = record.processScore !== null && record.processScore < 60;
  return (
    <tr
      data-dispatcher={record.email}
      className={joinClasses('border-t border-white/[0.05]', opens && 'cursor-pointer hover:bg-white/[0.03] focus-visible:bg-white/[0.05] focus-visible:outline-none')}
      {...(opens ? { tabIndex: 0, title: `Open ${record.email}`, onClick: open, onKeyDown: onKey } : {})}
    >
      <td data-label="Dispatcher" className="max-w-[14rem] py-2 pr-3">
        <div className="flex min-w-0 items-center gap-2">
          <span className="truncate text-slate-100">{record.email}</span>
          <RoleTag role={record.role} />
        </div>
      </td>
      <td data-label="Process" className={joinClasses('py-2 pr-3 tabular-nums', low ? 'text-amber-300' : 'text-slate-200')}>
        {formatProcessScore({ processScore: record.processScore, scoredCalls: record.scoredCalls, callsNeeded: MIN_SCORED_CALLS })}
      </td>
      <td data-label="Booked" className="py-2 pr-3 tabular-nums text-slate-200">{record.booked > 0 ? record.booked : MISSING_VALUE}</td>
      <td data-label="Booking rate" className="py-2 pr-3 tabular-nums text-slate-200">{formatBookingRatio(record.bookingRate)}</td>
      <td data-label="Revenue" className="py-2 pr-3 tabular-nums text-slate-200">{formatMoney(record.revenue, { compact: true })}</td>
      <td data-label="$ / mile" className="py-2 pr-3 tabular-nums text-slate-200">{formatRatePerMile(record.ratePerMile)}</td>
      <td data-label="Calls" className="py-2 pr-3 tabular-nums text-slate-200">{record.total}</td>
      <td data-label="Last 14 days" className="py-2">
        <Sparkline series={record.daily} />
      </td>
    </tr>
  );
}

export function TeamOverview() {
  const loads = useTeamConsoleStore((s) => s.loads);
  const roster = useAccountStore((s) => s.orgRoster);
  const records = useMemo(() => teamRollup(loads as StatsLoad[], roster), [loads, roster]);
  const series = useMemo(() => dailySeries(loads as StatsLoad[], 30), [loads]);
  const booked7d = sum(records, (r) => r.booked7d);
  const miles = sum(records, (r) => r.milesTotal);
  const active = roster.filter((row) => row.status === 'active').length;
  return (
    <div className="space-y-4">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <KpiTile label="Booked, last 7d" value={booked7d > 0 ? String(booked7d) : MISSING_VALUE} note={`${sum(records, (r) => r.last7d)} calls captured`} />
        <KpiTile label="Revenue booked, 30d" value={formatMoney(sum(records, (r) => r.revenue30d), { compact: true })} />
        <KpiTile label="Avg rate per mile" value={miles > 0 ? formatRatePerMile(sum(records, (r) => r.revenueWithMiles) / miles) : MISSING_VALUE} />
        <KpiTile label="Active dispatchers" value={String(active)} />
      </div>
      <Card title="Calls captured" aside={<span className="text-xs text-slate-400">Last 30 days</span>}>
        {series.some((n) => n > 0) ? (
          <DailyLoadsChart series={series} height={120} label="Loads captured per day, last 30 days" />
        ) : (
          <p className="text-sm text-slate-400">No loads captured in the last 30 days.</p>
        )}
      </Card>
      <Card
        title="Dispatcher performance"
        note="Booking rate counts resolved calls only — loads still being worked aren't counted against anyone."
        aside={<span className="hidden text-xs text-slate-400 sm:inline">Click a row for the full report</span>}
      >
        <div className="-mx-1 overflow-x-auto px-1">
          <table className="lf-perf-table w-full min-w-[40rem] text-left text-sm">
            <thead>
              <tr className="text-xs font-medium text-slate-400">
                {PERFORMANCE_COLUMNS.map((h) => (
                  <th key={h} scope="col" className="pb-2 pr-3 font-medium">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {records.map((record) => (
                <PerformanceRow key={record.userId} record={record} />
              ))}
            </tbody>
          </table>
        </div>
        {loads.length === 0 && (
          <p className="mt-3 text-sm text-slate-400">
            No loads recorded for this organization yet. Add dispatchers from the Team tab — their loads show up here as they
            capture them.
          </p>
        )}
      </Card>
    </div>
  );
}
