import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MISSING_VALUE,
  callerLabel,
  confidenceClass,
  formatBookingRatio,
  formatLastActive,
  formatLoadTime,
  formatMoney,
  formatProcessScore,
  formatRatePerMile,
  formatUsPhone,
  formatWhen,
  pluralize,
} from './format';

describe('formatMoney', () => {
  it.each([
    [1250, false, '$1,250'],
    [999.6, true, '$1,000'],
    [1250, true, '$1.3k'],
    [12500, true, '$13k'],
    [0, false, MISSING_VALUE],
    [-5, true, MISSING_VALUE],
    [Number.NaN, false, MISSING_VALUE],
    [null, false, MISSING_VALUE],
  ])('%s (compact %s) gives %s', (amount, compact, expected) => {
    expect(formatMoney(amount, { compact })).toBe(expected);
  });
});

it.each([
  [0.25, '1 in 4'],
  [0.5, '1 in 2'],
  [0.3, '1 in 3.3'],
  [1.2, 'all booked'],
  [0, '0 so far'],
  [Number.POSITIVE_INFINITY, MISSING_VALUE],
  [undefined, MISSING_VALUE],
])('formatBookingRatio(%s) is %s', (rate, expected) => {
  expect(formatBookingRatio(rate)).toBe(expected);
});

it('formats rates per mile, process scores, phones, callers, confidences and plurals', () => {
  expect(formatRatePerMile(2.5)).toBe('$2.50');
  expect(formatRatePerMile(0)).toBe(MISSING_VALUE);
  expect(formatProcessScore({ processScore: 71.6, scoredCalls: 12, callsNeeded: 10 })).toBe('72%');
  expect(formatProcessScore({ processScore: null, scoredCalls: 4, callsNeeded: 10 })).toBe('4/10');
  expect(formatProcessScore({ processScore: null, scoredCalls: 0, callsNeeded: 10 })).toBe(MISSING_VALUE);
  expect(formatUsPhone('+15551234567')).toBe('+1 (555) 123-4567');
  expect(formatUsPhone('+4930123456')).toBe('+4930123456');
  expect(formatUsPhone('')).toBe('');
  expect(callerLabel({ caller_name: '  ', caller_phone: '+15551234567' })).toBe('+1 (555) 123-4567');
  expect(callerLabel({ caller_name: ' Joe ', caller_phone: '+15551234567' })).toBe('Joe');
  expect([0.8, 0.5, 0.49].map(confidenceClass)).toEqual(['lf-conf-high', 'lf-conf-med', 'lf-conf-low']);
  expect(pluralize(1, 'load')).toBe('1 load');
  expect(pluralize(2, 'load')).toBe('2 loads');
  expect(pluralize(0, 'company', 'companies')).toBe('0 companies');
});

describe('times', () => {
  const now = new Date(2025, 2, 14, 15, 0, 0);
  beforeEach(() => {
    vi.useFakeTimers({ now });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows today\'s loads by the time and older ones by the date', () => {
    expect(formatLoadTime(new Date(2025, 2, 14, 9, 5).toISOString())).toBe('9:05 AM');
    expect(formatLoadTime(new Date(2025, 2, 3, 9, 5).toISOString())).toBe('Mar 3');
    expect(formatLoadTime('not a date')).toBe('');
    expect(formatWhen('')).toBe(MISSING_VALUE);
  });

  it.each([
    [23 * 3600_000, 'Today'],
    [25 * 3600_000, 'Yesterday'],
    [3 * 86_400_000, '3 days ago'],
    [7 * 86_400_000, 'Mar 7'],
  ])('last active %i ms ago reads %s', (ago, expected) => {
    expect(formatLastActive(now.getTime() - ago)).toBe(expected);
  });

  it('says so when there are no loads', () => {
    expect(formatLastActive(undefined)).toBe('No loads yet');
  });
});
