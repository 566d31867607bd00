// Activity: the organisation's newest loads, optionally of one dispatcher.
import { useMemo } from 'react';
import { useAccountStore } from '../../stores/accountStore';
import { Dropdown } from '../../ui/Dropdown';
import { dispatcherKey, teamRollup, type StatsLoad } from '../stats/stats';
import { Card, formatShortDate, Tag } from './parts';
import { useTeamConsoleStore } from './teamConsoleStore';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function laneLine(row: Record<string, unknown>): string {
  const title = text(row.title);
  const pickup = text(row.pickup_location);
  const delivery = text(row.delivery_location);
  const parts: string[] = [];
  if (!title.includes('→')) parts.push(pickup || delivery ? `${pickup} → ${delivery}` : 'No lane captured');
  const detail = [text(row.equipment_type), text(row.rate)].filter(Boolean).join(' · ');
  if (detail) parts.push(detail);
  return parts.join(' · ');
}

export function TeamActivity() {
  const loads = useTeamConsoleStore((s) => s.loads);
  const recent = useTeamConsoleStore((s) => s.recentLoads);
  const stored = useTeamConsoleStore((s) => s.activityFilter);
  const roster = useAccountStore((s) => s.orgRoster);
  const records = useMemo(() => teamRollup(loads as StatsLoad[], roster), [loads, roster]);
  const filter = stored !== 'all' && records.some((r) => r.userId === stored) ? stored : 'all';
  const emailOf = new Map(records.map((r) => [r.userId, r.email]));
  const rows = filter === 'all' ? recent : recent.filter((row) => dispatcherKey(row as StatsLoad) === filter);
  const options = [
    { value: 'all', label: 'All dispatchers', description: `${recent.length} recent loads` },
    ...records.map((r) => ({ value: r.userId, label: r.email, description: 'Only their loads' })),
  ];
  return (
    <Card
      title="Recent loads"
      aside={
        <div className="w-56">
          <Dropdown
            size="sm"
            value={filter}
            options={options}
            onChange={(value) => useTeamConsoleStore.getState().setActivityFilter(value)}
            ariaLabel="Filter by dispatcher"
            menuWidth={260}
            align="end"
          />
        </div>
      }
    >
      {rows.length === 0 ? (
        <p className="text-sm text-slate-400">Nothing captured yet.</p>
      ) : (
        <ul>
          {rows.map((row) => {
            const key = dispatcherKey(row as StatsLoad);
            const by = emailOf.get(key) || text(row.captured_by_email) || 'Former member';
            return (
              <li key={String(row.id)} data-load="" className="flex items-start gap-3 border-t border-white/[0.05] py-2.5 first:border-t-0">
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-slate-100">{text(row.title) || 'Untitled load'}</p>
                  <p className="truncate text-xs text-slate-400">{laneLine(row)}</p>
                  <p className="truncate text-xs text-slate-400">{by}</p>
                </div>
                <div className="flex shrink-0 flex-col items-end gap-1">
                  <Tag>{text(row.status) || 'active'}</Tag>
                  <span className="text-xs text-slate-400">{formatShortDate(text(row.created_at))}</span>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
