// Small formatting helpers shared by the statistics, history and team screens.

export const MISSING_VALUE = '—';

function positiveNumber(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** "$1,250", or in compact form from 1,000 up "$1.3k" / "$13k"; the em dash for nothing. */
export function formatMoney(dollars: number | null | undefined, { compact = false } = {}): string {
  if (!positiveNumber(dollars)) return MISSING_VALUE;
  if (compact && dollars >= 1000) {
    const thousands = dollars / 1000;
    const text = dollars < 10000 ? thousands.toFixed(1) : Math.round(thousands).toString();
    return `$${text}k`;
  }
  return `$${Math.round(dollars).toLocaleString()}`;
}

export function formatRatePerMile(dollarsPerMile: number | null | undefined): string {
  return positiveNumber(dollarsPerMile) ? `$${dollarsPerMile.toFixed(2)}` : MISSING_VALUE;
}

/** 0.25 gives "1 in 4", 0.3 "1 in 3.3". */
export function formatBookingRatio(rate: number | null | undefined): string {
  if (typeof rate !== 'number' || !Number.isFinite(rate)) return MISSING_VALUE;
  if (rate <= 0) return '0 so far';
  if (rate >= 1) return 'all booked';
  return `1 in ${(1 / rate).toFixed(1).replace(/\.0$/, '')}`;
}

export interface ProcessScoreStats {
  processScore: number | null | undefined;
  scoredCalls: number;
  /** Scored calls a score needs. */
  callsNeeded: number;
}

export function formatProcessScore({ processScore, scoredCalls, callsNeeded }: ProcessScoreStats): string {
  if (typeof processScore === 'number' && Number.isFinite(processScore)) return `${Math.round(processScore)}%`;
  if (scoredCalls > 0) return `${scoredCalls}/${callsNeeded}`;
  return MISSING_VALUE;
}

/** "+1" and ten digits becomes "+1 (AAA) BBB-CCCC"; anything else stays as it is. */
export function formatUsPhone(phone: string | null | undefined): string {
  if (!phone) return '';
  const match = /^\+1(\d{3})(\d{3})(\d{4})$/.exec(phone);
  return match ? `+1 (${match[1]}) ${match[2]}-${match[3]}` : phone;
}

export function callerLabel(row: { caller_name?: string | null; caller_phone?: string | null }): string {
  const name = row.caller_name?.trim() ?? '';
  return name !== '' ? name : formatUsPhone(row.caller_phone);
}

function validDate(text: string | null | undefined): Date | null {
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The time for today, else "Mar 4". */
export function formatLoadTime(text: string | null | undefined): string {
  const date = validDate(text);
  if (!date) return '';
  if (sameDay(date, new Date())) {
    return date.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true });
  }
  return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

export function formatWhen(text: string | null | undefined): string {
  return formatLoadTime(text) || MISSING_VALUE;
}

const DAY_MS = 86_400_000;

export function formatLastActive(timeMs: number | null | undefined): string {
  if (typeof timeMs !== 'number' || !Number.isFinite(timeMs)) return 'No loads yet';
  const days = Math.floor((Date.now() - timeMs) / DAY_MS);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days} days ago`;
  return formatWhen(new Date(timeMs).toISOString());
}

/** The calendar date n days before today, short month and day in the user's locale. */
export function dateDaysAgo(days: number): string {
  // Calendar arithmetic: n × 24 h would land on the wrong day around a daylight-saving change.
  const date = new Date(Date.now());
  date.setDate(date.getDate() - days);
  return date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export const formatDaysAgoDate = dateDaysAgo;

export function confidenceClass(confidence: number): string {
  if (confidence >= 0.8) return 'lf-conf-high';
  if (confidence >= 0.5) return 'lf-conf-med';
  return 'lf-conf-low';
}

export function pluralize(count: number, word: string, plural = `${word}s`): string {
  return `${count} ${count === 1 ? word : plural}`;
}
