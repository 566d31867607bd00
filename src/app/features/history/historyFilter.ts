// Which saved loads the history shows: the two chip groups, their counts and the search.
import { isCompleted, outcomeOf, type LoadRow } from '../../../core/loads';

export type HistoryStateFilter = 'active' | 'completed' | 'all';
export type HistoryOutcomeFilter = 'any' | 'booked' | 'lost' | 'unresolved';

export interface HistoryFilter {
  state: HistoryStateFilter;
  outcome: HistoryOutcomeFilter;
}

export const DEFAULT_HISTORY_FILTER: HistoryFilter = Object.freeze({ state: 'active', outcome: 'any' });

export interface FilterChoice<V extends string> {
  value: V;
  label: string;
  hint: string;
}

export const STATE_CHOICES: readonly FilterChoice<HistoryStateFilter>[] = [
  { value: 'active', label: 'Active', hint: 'Loads still being worked' },
  { value: 'completed', label: 'Completed', hint: 'Closed out — no longer on the desk' },
  { value: 'all', label: 'All', hint: 'Every load, in any state' },
];

export const OUTCOME_CHOICES: readonly FilterChoice<HistoryOutcomeFilter>[] = [
  { value: 'any', label: 'Any outcome', hint: 'Booked, lost or still unresolved' },
  { value: 'booked', label: 'Booked', hint: 'Loads we won' },
  { value: 'lost', label: 'Not booked', hint: 'Loads that went elsewhere' },
  { value: 'unresolved', label: 'Unresolved', hint: 'Nobody has said how these ended' },
];

const digitsOf = (text: string) => text.replace(/\D/g, '');
const lower = (value: unknown) => (typeof value === 'string' ? value.toLowerCase() : '');

/** By caller name, by phone digits (from 3 digits typed), else by title or places. */
export function matchesHistorySearch(load: LoadRow, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (q === '') return true;
  if (lower(load.caller_name).includes(q)) return true;
  const digits = digitsOf(q);
  if (digits.length >= 3 && digitsOf(load.caller_phone ?? '').includes(digits)) return true;
  return [load.title, load.pickup_location, load.delivery_location].some((text) => lower(text).includes(q));
}

export function matchesStateFilter(load: LoadRow, state: HistoryStateFilter): boolean {
  if (state === 'active') return !isCompleted(load);
  if (state === 'completed') return isCompleted(load);
  return true;
}

export function matchesOutcomeFilter(load: LoadRow, outcome: HistoryOutcomeFilter): boolean {
  if (outcome === 'any') return true;
  const actual = outcomeOf(load);
  return outcome === 'unresolved' ? actual === 'pending' : actual === outcome;
}

export function matchesHistoryFilter(load: LoadRow, filter: HistoryFilter): boolean {
  return matchesStateFilter(load, filter.state) && matchesOutcomeFilter(load, filter.outcome);
}

export type HistoryFilterCounts = Record<HistoryStateFilter | HistoryOutcomeFilter, number>;

/** Each chip's count over every saved load, narrowed by neither the search nor the other group. */
export function historyFilterCounts(loads: readonly LoadRow[]): HistoryFilterCounts {
  const counts: HistoryFilterCounts = { active: 0, completed: 0, all: 0, any: 0, booked: 0, lost: 0, unresolved: 0 };
  for (const load of loads) {
    counts.all += 1;
    counts.any += 1;
    if (isCompleted(load)) counts.completed += 1;
    else counts.active += 1;
    const outcome = outcomeOf(load);
    if (outcome === 'pending') counts.unresolved += 1;
    else counts[outcome] += 1;
  }
  return counts;
}

/** The loads that pass both groups and the search, in the list's own order. */
export function shownLoads(loads: readonly LoadRow[], filter: HistoryFilter, query: string): LoadRow[] {
  return loads.filter((load) => matchesHistoryFilter(load, filter) && matchesHistorySearch(load, query));
}
