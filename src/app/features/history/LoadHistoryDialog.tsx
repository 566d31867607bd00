// "Load history": every saved load of the account, with state and outcome chips, a
// search, and per-load actions (open, outcome, complete, copy for the driver, delete).
import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { Icon } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';
import { isCompleted, lossReason, outcomeOf, type LoadRow } from '../../../core/loads';
import { callerLabel, formatLoadTime, pluralize } from '../../backend/format';
import { DialogFrame } from '../../components/DialogFrame';
import { copyText } from '../../lib/copy';
import { ActionMenu, type ActionMenuSection } from '../../main/ActionMenu';
import { copySavedLoadMessage, useCaptureStore } from '../../stores/captureStore';
import { useUiStore } from '../../stores/uiStore';
import { LOST_ON_CALL_LINE } from '../stats/StatsParts';
import {
  DEFAULT_HISTORY_FILTER,
  OUTCOME_CHOICES,
  STATE_CHOICES,
  historyFilterCounts,
  shownLoads,
  type FilterChoice,
  type HistoryFilter,
  type HistoryFilterCounts,
} from './historyFilter';

const SEP = '  ·  ';

function HistoryFilterGroup<V extends string>({
  label,
  choices,
  value,
  counts,
  onChange,
}: {
  label: string;
  choices: readonly FilterChoice<V>[];
  value: V;
  counts: HistoryFilterCounts;
  onChange: (value: V) => void;
}) {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap items-center gap-1.5">
      <span className="mr-1 text-[11px] font-semibold uppercase tracking-wider text-slate-500">{label}</span>
      {choices.map((choice) => {
        const pressed = choice.value === value;
        return (
          <button
            key={choice.value}
            type="button"
            aria-pressed={pressed}
            title={choice.hint}
            className={joinClasses(
              'inline-flex items-center gap-1.5 rounded-full border px-2.5 py-1 text-xs font-medium',
              pressed
                ? 'border-accent-400/50 bg-accent-500/20 text-accent-100'
                : 'border-white/10 text-slate-300 hover:bg-white/5',
            )}
            onClick={() => onChange(choice.value)}
          >
            <span>{choice.label}</span>
            <span className="tabular-nums text-slate-400">{counts[choice.value as keyof HistoryFilterCounts]}</span>
          </button>
        );
      })}
    </div>
  );
}

const CHIP = 'inline-flex items-center rounded-md px-1.5 py-0.5 text-[11px] font-medium ring-1 ring-inset';

function LoadStateChip({ load }: { load: LoadRow }) {
  return isCompleted(load) ? (
    <span className={joinClasses(CHIP, 'bg-white/[0.04] text-slate-400 ring-white/10')}>Completed</span>
  ) : (
    <span className={joinClasses(CHIP, 'bg-sky-400/10 text-sky-200 ring-sky-400/25')}>Active</span>
  );
}

function LoadOutcomeChip({ load }: { load: LoadRow }) {
  const outcome = outcomeOf(load);
  if (outcome === 'booked') return <span className={joinClasses(CHIP, 'bg-emerald-400/10 text-emerald-200 ring-emerald-400/25')}>Booked</span>;
  if (outcome === 'lost') return <span className={joinClasses(CHIP, 'bg-rose-400/10 text-rose-200 ring-rose-400/25')}>Not booked</span>;
  return <span className={joinClasses(CHIP, 'bg-white/[0.04] text-slate-400 ring-white/10')}>Outcome unknown</span>;
}

function LossCauseChip({ load }: { load: LoadRow }) {
  // A reason left behind on a load that was later booked or reopened says nothing now.
  if (outcomeOf(load) !== 'lost') return null;
  const reason = lossReason(load.loss_reason);
  if (!reason) return null;
  const title = load.loss_reason_quote
    ? `From the call: “${load.loss_reason_quote}”`
    : reason.key === 'lost_on_call'
      ? `${LOST_ON_CALL_LINE} on this call`
      : undefined;
  return (
    <span
      data-controllable={reason.controllable ? '' : undefined}
      title={title}
      className={joinClasses(
        CHIP,
        reason.controllable ? 'bg-amber-400/10 text-amber-200 ring-amber-400/30' : 'bg-white/[0.04] text-slate-300 ring-white/10',
      )}
    >
      {reason.label}
    </span>
  );
}

function laneOf(load: LoadRow): string {
  if (!load.pickup_location && !load.delivery_location) return '';
  return [load.driver_location, load.pickup_location || '—', load.delivery_location || '—'].filter(Boolean).join(' → ');
}

/** Room for the row menu's three sections and six actions with their hints. */
const HISTORY_MENU_MAX_HEIGHT = 600;

export function LoadHistoryRow({
  load,
  current,
  index,
  footerRef,
}: {
  load: LoadRow;
  current: boolean;
  index: number;
  /** The dialog's footer, which the row's menu leaves uncovered so that Done stays in reach. */
  footerRef?: RefObject<HTMLElement | null>;
}) {
  const store = useCaptureStore.getState;
  const title = load.title || 'Untitled load';
  const outcome = outcomeOf(load);
  const completed = isCompleted(load);
  const subLine = [laneOf(load), load.rate ?? '', formatLoadTime(load.created_at)].filter(Boolean).join(SEP);
  const caller = callerLabel(load);
  const outbound = load.call_direction === 'outbound';
  const sections: ActionMenuSection[] = [
    {
      id: 'outcome',
      label: 'How it ended',
      items: [
        { id: 'booked', label: 'Mark as booked', hint: 'We won this load', icon: 'circle-check', disabled: outcome === 'booked', onSelect: () => void store().changeLoadOutcome(load.id, 'booked') },
        { id: 'lost', label: 'Mark as not booked', hint: 'It went to someone else', icon: 'circle-x', disabled: outcome === 'lost', onSelect: () => void store().changeLoadOutcome(load.id, 'lost') },
        { id: 'clear', label: 'Clear outcome', hint: 'Back to unresolved', icon: 'rotate', disabled: outcome === 'pending', onSelect: () => void store().changeLoadOutcome(load.id, 'pending') },
      ],
    },
    {
      id: 'load',
      label: 'This load',
      items: [
        completed
          ? { id: 'status', label: 'Reopen load', hint: 'Puts it back in the active list', icon: 'archive-restore', onSelect: () => void store().toggleLoadStatus(load.id) }
          : { id: 'status', label: 'Mark completed', hint: 'Takes it off the active list', icon: 'archive', onSelect: () => void store().toggleLoadStatus(load.id) },
        { id: 'copy', label: 'Copy for driver', hint: 'The driver-facing text, ready to paste', icon: 'clipboard-list', onSelect: () => void copySavedLoadMessage(load.id, copyText) },
      ],
    },
    {
      id: 'delete',
      items: [{ id: 'delete', label: 'Delete load', hint: 'Removes it and its transcript for good', icon: 'trash', tone: 'danger', onSelect: () => void store().removeLoad(load.id) }],
    },
  ];

  return (
    <li
      data-load-id={load.id}
      data-current={current ? '' : undefined}
      aria-current={current ? 'true' : undefined}
      className={joinClasses(
        'lf-fade-in rounded-xl border px-3.5 py-3',
        current ? 'border-accent-400/40 bg-accent-500/[0.07]' : 'border-white/[0.07] bg-white/[0.02]',
        completed && 'opacity-70',
      )}
      style={{ animationDelay: `${Math.min(index, 12) * 25}ms` }}
    >
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-semibold text-slate-100" title={title}>
            {title}
          </p>
          {subLine ? <p className="mt-0.5 truncate text-xs text-slate-400">{subLine}</p> : null}
          {caller ? (
            <p className="mt-0.5 truncate text-xs text-slate-400">
              <span title={outbound ? 'Outbound call' : 'Inbound call'}>{outbound ? 'Outbound' : 'Inbound'}</span>
              {SEP}
              {caller}
            </p>
          ) : null}
          <div className="mt-2 flex flex-wrap items-center gap-1.5">
            <LoadStateChip load={load} />
            <LoadOutcomeChip load={load} />
            <LossCauseChip load={load} />
          </div>
          {outcome === 'pending' && !completed ? (
            <div className="mt-2 flex flex-wrap items-center gap-1.5 text-xs">
              <span className="text-slate-500">Outcome</span>
              <button
                type="button"
                title="We booked this load"
                className="rounded-md border border-emerald-400/30 px-2 py-0.5 font-medium text-emerald-200 hover:bg-emerald-400/10"
                onClick={() => void store().changeLoadOutcome(load.id, 'booked')}
              >
                Booked
              </button>
              <button
                type="button"
                title="We didn't get this load"
                className="rounded-md border border-white/10 px-2 py-0.5 font-medium text-slate-300 hover:bg-white/5"
                onClick={() => void store().changeLoadOutcome(load.id, 'lost')}
              >
                Not booked
              </button>
            </div>
          ) : null}
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <button
            type="button"
            title="Open this load in the capture screen"
            className="rounded-lg border border-white/10 px-2.5 py-1 text-xs font-semibold text-slate-100 hover:bg-white/5"
            onClick={() => {
              void store().openLoad(load.id);
              useUiStore.getState().closeModal();
            }}
          >
            Open
          </button>
          <ActionMenu
            sections={sections}
            trigger={<Icon name="more-horizontal" className="h-4 w-4" />}
            triggerLabel={`Actions for ${title}`}
            triggerTitle="More actions"
            // Every action shows without scrolling, "Delete load" included, and Done stays
            // uncovered: compact rows fit between the window's top and the footer, and the
            // menu shifts or opens upward to stay there.
            maxHeight={HISTORY_MENU_MAX_HEIGHT}
            compact
            keepClearRef={footerRef}
            triggerClassName="flex h-7 w-7 items-center justify-center rounded-lg text-slate-400 hover:bg-white/5 hover:text-slate-100"
          />
        </div>
      </div>
    </li>
  );
}

export default function LoadHistoryDialog() {
  const open = useUiStore((s) => s.openModal === 'history');
  const loads = useCaptureStore((s) => s.loadsList);
  const currentLoadId = useCaptureStore((s) => s.currentLoadId);
  const [filter, setFilter] = useState<HistoryFilter>(DEFAULT_HISTORY_FILTER);
  const [query, setQuery] = useState('');
  const footerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    setFilter(DEFAULT_HISTORY_FILTER);
    setQuery('');
    void useCaptureStore.getState().refreshLoadsList();
  }, [open]);

  const counts = useMemo(() => historyFilterCounts(loads), [loads]);
  const shown = useMemo(() => shownLoads(loads, filter, query), [loads, filter, query]);
  const close = () => useUiStore.getState().closeModal();

  const toolbar = (
    <div className="space-y-2.5">
      <label className="relative block">
        <input
          type="search"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder="Search by caller, number or lane"
          aria-label="Search loads"
          className="w-full rounded-lg border border-white/10 bg-slate-950/60 px-3 py-2 text-sm text-slate-100 placeholder:text-slate-500 focus:border-accent-400/60 focus:outline-none"
        />
      </label>
      <div className="flex flex-wrap gap-x-5 gap-y-2">
        <HistoryFilterGroup label="State" choices={STATE_CHOICES} value={filter.state} counts={counts} onChange={(state) => setFilter((f) => ({ ...f, state }))} />
        <HistoryFilterGroup label="Outcome" choices={OUTCOME_CHOICES} value={filter.outcome} counts={counts} onChange={(outcome) => setFilter((f) => ({ ...f, outcome }))} />
      </div>
    </div>
  );

  const footer = (
    <div ref={footerRef} className="flex items-center justify-between gap-3">
      <p className="text-xs text-slate-400" data-testid="history-count">
        {pluralize(shown.length, 'load')} shown
        {shown.length < loads.length ? ` of ${pluralize(loads.length, 'load')}` : ''}
      </p>
      <button type="button" className="rounded-lg bg-accent-500 px-4 py-1.5 text-sm font-semibold text-white hover:bg-accent-400" onClick={close}>
        Done
      </button>
    </div>
  );

  let body;
  if (loads.length === 0) {
    body = (
      <div className="py-10 text-center">
        <p className="text-sm font-semibold text-slate-200">No saved loads yet.</p>
        <p className="mt-1 text-xs text-slate-400">Capture a broker call and extract it — the load lands here.</p>
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <div className="py-10 text-center">
        <p className="text-sm font-semibold text-slate-200">Nothing matches this filter.</p>
        <p className="mt-1 text-xs text-slate-400">{pluralize(loads.length, 'load')} saved in total.</p>
        <button
          type="button"
          className="mt-3 rounded-lg border border-white/10 px-3 py-1.5 text-xs font-semibold text-slate-100 hover:bg-white/5"
          onClick={() => {
            setFilter({ state: 'all', outcome: 'any' });
            setQuery('');
          }}
        >
          Show all
        </button>
      </div>
    );
  } else {
    body = (
      <ul className="space-y-2" aria-label="Saved loads">
        {shown.map((load, index) => (
          <LoadHistoryRow key={load.id} load={load} current={load.id === currentLoadId} index={index} footerRef={footerRef} />
        ))}
      </ul>
    );
  }

  return (
    <DialogFrame
      open={open}
      onClose={close}
      title="Load history"
      subtitle="Every load captured on this account"
      icon="history"
      width="xl"
      toolbar={toolbar}
      footer={footer}
    >
      {body}
    </DialogFrame>
  );
}
