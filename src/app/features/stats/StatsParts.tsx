// The pieces My stats and the team console draw the figures with: the daily chart, the
// sparkline, the per-step list, the loss reasons, the outcome tiles and the verdict card.
import { joinClasses } from '../../../core/joinClasses';
import { dateDaysAgo, pluralize } from '../../backend/format';
import { KpiTile } from '../../components/KpiTile';
import { CALL_CHECKLIST } from '../../../core/constants';
import {
  MIN_EXPLAINED_LOSSES,
  isControllable,
  lossReasonLabel,
  lossReasonRanking,
  stepPassRates,
  type LossReasonCount,
  type StatsLoad,
  type TeamMemberStats,
  type VerdictId,
} from './stats';

const WARN = 'text-amber-300';

/** The chart's top: the maximum up to 4, else the maximum rounded up to a multiple of 5. */
export function chartAxisTop(series: readonly number[]): number {
  const max = Math.max(1, ...series);
  return max <= 4 ? max : Math.ceil(max / 5) * 5;
}

export interface DailyLoadsChartProps {
  series: readonly number[];
  height?: number;
  label?: string;
}

export function DailyLoadsChart({ series, height = 120, label = 'Loads per day' }: DailyLoadsChartProps) {
  const top = chartAxisTop(series);
  const last = series.length - 1;
  return (
    <figure className="m-0">
      <div role="img" aria-label={label} className="relative flex items-end gap-[3px]" style={{ height }}>
        <div aria-hidden="true" className="pointer-events-none absolute inset-x-0 top-0 border-t border-dashed border-white/10" />
        <div aria-hidden="true" className="pointer-events-none absolute inset-x-0 top-1/2 border-t border-dashed border-white/10" />
        {series.map((count, i) => (
          <div
            key={i}
            data-count={count}
            title={`${pluralize(count, 'load')} · ${dateDaysAgo(last - i)}`}
            className="relative flex h-full min-w-0 flex-1 items-end"
          >
            {count > 0 ? (
              <div
                className="w-full rounded-t-sm bg-accent-500/80"
                style={{ height: `${((count / top) * 100).toFixed(2)}%` }}
              />
            ) : null}
          </div>
        ))}
      </div>
      <figcaption className="mt-1.5 flex justify-between text-[11px] text-slate-400">
        <span>{dateDaysAgo(last)}</span>
        <span>{top} max</span>
        <span>Today</span>
      </figcaption>
    </figure>
  );
}

export interface SparklineProps {
  series: readonly number[];
  width?: number;
  height?: number;
}

export function Sparkline({ series, width = 84, height = 24 }: SparklineProps) {
  if (series.every((value) => value === 0)) return null;
  const max = Math.max(1, ...series);
  const step = width / Math.max(series.length - 1, 1);
  const y = (value: number) => (height - 2 - (value / max) * (height - 4)).toFixed(1);
  const points = series.map((value, i) => `${(i * step).toFixed(1)},${y(value)}`).join(' ');
  const lastValue = series[series.length - 1] ?? 0;
  return (
    <svg
      role="img"
      aria-label={`Loads per day over the last ${series.length} days`}
      width={width}
      height={height}
      viewBox={`0 0 ${width} ${height}`}
      className="overflow-visible text-accent-400"
    >
      <polyline points={points} fill="none" stroke="currentColor" strokeWidth={2} strokeLinejoin="round" strokeLinecap="round" />
      <circle cx={width} cy={y(lastValue)} r={2.5} fill="currentColor" />
    </svg>
  );
}

export function StepPassList({ loads }: { loads: readonly StatsLoad[] }) {
  const rates = new Map(stepPassRates(loads).map((rate) => [rate.id, rate]));
  return (
    <ul className="space-y-2.5">
      {CALL_CHECKLIST.map((step) => {
        const rate = rates.get(step.id);
        if (!rate || rate.applicable === 0) {
          return (
            <li key={step.id} data-step={step.id} className="flex items-baseline justify-between gap-3 text-sm">
              <span className="text-slate-300">{step.label}</span>
              <span className="text-xs text-slate-400">Didn't come up</span>
            </li>
          );
        }
        const percent = Math.round(rate.rate * 100);
        const low = percent < 70;
        return (
          <li key={step.id} data-step={step.id} className="text-sm">
            <div className="flex items-baseline justify-between gap-3">
              <span className="text-slate-200">{step.label}</span>
              <span className={joinClasses('text-xs tabular-nums', low ? WARN : 'text-slate-400')}>
                {rate.passed} of {rate.applicable}
              </span>
            </div>
            <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-white/[0.06]">
              <div
                data-bar=""
                className={joinClasses('h-full rounded-full', low ? 'bg-amber-400' : 'bg-emerald-400')}
                style={{ width: `${percent}%` }}
              />
            </div>
            {rate.quote ? (
              <p className="mt-1 truncate text-xs italic text-slate-400" title={rate.quote}>
                "{rate.quote}"
              </p>
            ) : rate.example ? (
              <p className="mt-1 truncate text-xs text-slate-400">Missed on: {rate.example}</p>
            ) : null}
          </li>
        );
      })}
    </ul>
  );
}

export const LOST_ON_CALL_LINE = 'No rate pushback and no next step agreed';

export interface LossReasonListProps {
  stat: TeamMemberStats;
  loads?: readonly StatsLoad[];
  possessive?: boolean;
}

/** The controllable-loss sentence: too few explained losses, or the share down to the call. */
export function controllableSentence(stat: TeamMemberStats, possessive: boolean): { text: string; warn: boolean } {
  const share = stat.controllableLossShare;
  if (share === null) {
    return {
      text: `${stat.explainedLosses} of ${MIN_EXPLAINED_LOSSES} losses explained so far — too few to say whether the call is the problem.`,
      warn: false,
    };
  }
  const whose = possessive ? 'your explained losses' : 'explained losses';
  const tail = share <= 0.4 ? ' — the rest were price, trucks or timing' : '';
  return { text: `${Math.round(share * 100)}% of ${whose} were down to the call itself${tail}.`, warn: share > 0.4 };
}

export function LossReasonList({ stat, loads = [], possessive = false }: LossReasonListProps) {
  let reasons: LossReasonCount[] = lossReasonRanking(loads);
  if (reasons.length === 0) {
    reasons = Object.entries(stat.lossReasons)
      .map(([reason, count]) => ({ reason, count, quote: '' }))
      .sort((a, b) => b.count - a.count);
  }
  if (reasons.length === 0) {
    return (
      <p className="text-sm text-slate-400">
        {stat.lost === 0 ? 'Nothing lost yet.' : `${stat.lost} lost with no reason found in the call.`}
      </p>
    );
  }
  const sentence = controllableSentence(stat, possessive);
  const counted = reasons.reduce((sum, r) => sum + r.count, 0);
  return (
    <div className="space-y-2.5">
      <p data-testid="controllable-share" className={joinClasses('text-sm', sentence.warn ? WARN : 'text-slate-300')}>
        {sentence.text}
      </p>
      <ul className="space-y-2">
        {reasons.map((r) => {
          const controllable = isControllable(r.reason);
          const quote = r.quote ? `“${r.quote}”` : r.reason === 'lost_on_call' ? LOST_ON_CALL_LINE : '';
          return (
            <li key={r.reason} data-reason={r.reason} className="text-sm">
              <div className="flex items-baseline justify-between gap-3">
                <span className={controllable ? WARN : 'text-slate-200'}>{lossReasonLabel(r.reason)}</span>
                <span className="text-xs tabular-nums text-slate-400">
                  {r.count} · {Math.round((r.count / counted) * 100)}%
                </span>
              </div>
              {quote ? <p className="mt-0.5 truncate text-xs text-slate-400" title={quote}>{quote}</p> : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function OutcomeTiles({ stat }: { stat: TeamMemberStats }) {
  return (
    <div className="grid grid-cols-3 gap-2">
      <KpiTile label="Booked" value={String(stat.booked)} />
      <KpiTile label="Lost" value={String(stat.lost)} />
      <KpiTile label="Still open" value={String(stat.pending)} />
    </div>
  );
}

const VERDICT_STYLES: Record<VerdictId, string> = {
  performing: 'border-emerald-400/30 bg-emerald-400/[0.07]',
  not_their_fault: 'border-sky-400/30 bg-sky-400/[0.07]',
  easy_freight: 'border-amber-400/30 bg-amber-400/[0.07]',
  needs_coaching: 'border-rose-400/30 bg-rose-400/[0.07]',
  unknown: 'border-white/10 bg-white/[0.03]',
};

export interface VerdictCardProps {
  label: string;
  detail: string;
  verdict: VerdictId;
}

export function VerdictCard({ label, detail, verdict }: VerdictCardProps) {
  return (
    <div data-verdict={verdict} className={joinClasses('rounded-xl border px-4 py-3', VERDICT_STYLES[verdict] ?? VERDICT_STYLES.unknown)}>
      <p className="text-sm font-semibold text-slate-50">{label}</p>
      <p className="mt-1 text-xs leading-relaxed text-slate-300">{detail}</p>
    </div>
  );
}
