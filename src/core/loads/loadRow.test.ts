import { describe, expect, it } from 'vitest';
import {
  LOAD_TEXT_COLUMNS,
  LOSS_REASONS,
  callerColumns,
  insertOnlyColumns,
  isLoadOutcome,
  loadRecordFromRow,
  loadTitle,
  outcomeOf,
  saveRowColumns,
  statsReadErrorText,
} from './loadRow';
import {
  deadheadMilesForRow,
  laneKey,
  parseMiles,
  parseRateTotal,
  perMileText,
  ratePerMileOf,
  totalRateOf,
} from './parsers';

/**
 * One test per row, titled by the caller: the runner's own table form reads "$2" in a
 * title as a placeholder, which garbles money amounts.
 */
function eachCase<Row extends readonly unknown[]>(
  rows: readonly Row[],
  title: (...row: Row) => string,
  run: (...row: Row) => void,
): void {
  for (const row of rows) it(title(...row), () => run(...row));
}

describe('parseRateTotal', () => {
  eachCase([
    ['$2.80/mile ($2,100 total)', 2100],
    ['2.5k', 2500],
    ['2.5 K all in', 2500],
    ['$3/mile', null],
    ['load 123456, rate 1800', 1800],
    ['$2,100 (MC 123456)', 2100],
    ['$1,500 and 2 stops', 1500],
    ['$90', null],
    ['$1,800 for 840 miles, 42000 lbs, 26 pallets, 10%', 1800],
    ['PO# 778899 / ref 445566 / $950', 950],
    ['2100 or 2300', 2300],
    ['600000', null],
    ['$2.80 per mile', null],
    ['', null],
    [null, null],
  ] as const, (text, total) => `${JSON.stringify(text)} gives ${total}`, (text, total) => {
    expect(parseRateTotal(text)).toBe(total);
  });
});

describe('parseMiles', () => {
  it.each([
    ['840', true, 840],
    ['1,200', true, 1200],
    ['840.6', true, 841],
    ['$2,100 for 840 miles', false, 840],
    ['840', false, null],
    ['12000 mi', true, null],
    ['0', true, null],
    ['about 35 mi out', true, 35],
    ['far', true, null],
    [undefined, true, null],
  ] as const)('%j (bare numbers %s) gives %j', (text, bare, miles) => {
    expect(parseMiles(text, bare)).toBe(miles);
  });
});

describe('lane and rate helpers', () => {
  it('keys a lane by its trimmed, lower-cased places', () => {
    expect(laneKey(' Fort Worth, TX', 'Dallas, TX ', null)).toBe('fort worth, tx|dallas, tx|');
  });

  eachCase([
    ['$2.80/mi ($2,352 total)', 2.8],
    ['2.80 per mile', 2.8],
    ['3 a mile', 3],
    ['$25/mile', null],
    ['0.40/mi', null],
    ['$2,100 flat', null],
    ['2 per minute', null],
  ] as const, (text, rate) => `per-mile rate of ${JSON.stringify(text)} is ${rate}`, (text, rate) => {
    expect(ratePerMileOf(text)).toBe(rate);
  });

  it('takes a stated total first, else the per-mile rate times the loaded miles', () => {
    expect(totalRateOf('$2.80/mi ($2,100 total)', 1000)).toBe(2100);
    expect(totalRateOf('$2.50/mi', 800)).toBe(2000);
    expect(totalRateOf('$2.50/mi', 0)).toBeNull();
    expect(totalRateOf('$2.50/mi', null)).toBeNull();
    expect(totalRateOf('call me', 800)).toBeNull();
  });

  it('writes a per-mile figure with two decimals', () => {
    expect(perMileText(2150, 781)).toBe('$2.75');
    expect(perMileText(2100, 0)).toBe('—');
  });
});

describe('loadTitle', () => {
  it.each([
    [{ pickup_location: 'Dallas, Dallas County, TX, USA', delivery_location: 'Tulsa, OK' }, 'Dallas, Dallas County → Tulsa, OK'],
    [{ pickup_location: 'Dallas, TX', delivery_location: 'Tulsa, OK', pickup_datetime: 'Thu 6/12' }, 'Dallas, TX → Tulsa, OK — Thu 6/12'],
    [{ delivery_location: ' Tulsa, OK ' }, 'Tulsa, OK'],
    [{ pickup_datetime: 'Thu 6/12' }, 'Thu 6/12'],
  ])('%j is titled %j', (fields, title) => {
    expect(loadTitle(fields, null)).toBe(title);
  });

  it('falls back to the creation day, then to "Untitled load"', () => {
    expect(loadTitle({}, new Date(2026, 5, 24, 15))).toBe('Load — Jun 24');
    expect(loadTitle(null, 'not a date')).toBe('Untitled load');
    expect(loadTitle({ pickup_location: '  ' })).toBe('Untitled load');
  });
});

describe('callerColumns', () => {
  it('keeps only the valid caller details', () => {
    expect(
      callerColumns({ phone: '+1 (555) 123-4567', name: `  ${'N'.repeat(120)}  `, direction: 'Inbound', sessionId: 's-1' }),
    ).toEqual({ caller_phone: '+15551234567', caller_name: 'N'.repeat(100), call_direction: 'inbound', rc_session_id: 's-1' });
    expect(callerColumns({ phone: '(555) 123-4567', name: '  ', direction: 'sideways', sessionId: '' })).toEqual({});
    expect(callerColumns({ phone: '+0123456789' })).toEqual({});
    expect(callerColumns({ phone: '+123456' })).toEqual({});
    expect(callerColumns(null)).toEqual({});
  });
});

describe('rows', () => {
  const fields = {
    driver_location: 'Fort Worth, TX',
    pickup_location: 'Dallas, TX',
    delivery_location: 'Atlanta, GA',
    pickup_datetime: 'Thu 6/12, 8:00 AM',
    rate: '$2,150 for 781 miles',
    miles: '',
    deadhead_miles: '',
    weight: ' 42,000 lbs ',
  };
  const now = new Date('2026-06-10T12:00:00Z');

  it('builds the columns of a save from the fields', () => {
    const row = saveRowColumns({
      fields,
      confidence: { rate: 0.9 },
      transcript: 'hello',
      extra: { outcome: 'booked' },
      routeMiles: { loadedMiles: 790, deadheadMiles: 33 },
      now,
    });
    expect(Object.keys(row)).toEqual(expect.arrayContaining([...LOAD_TEXT_COLUMNS]));
    expect(row).toMatchObject({
      weight: '42,000 lbs',
      stops: '',
      confidence: { rate: 0.9 },
      transcript: 'hello',
      title: 'Dallas, TX → Atlanta, GA — Thu 6/12, 8:00 AM',
      updated_at: '2026-06-10T12:00:00.000Z',
      rate_usd: 2150,
      miles: 781,
      deadhead_miles: 33,
      loaded_route_miles: 790,
      outcome: 'booked',
    });
    expect(row).not.toHaveProperty('user_id');
  });

  it('leaves out what it may not write', () => {
    const row = saveRowColumns({ fields: { ...fields, rate: 'TBD' }, extra: { outcome: 'won' }, routeMiles: { loadedMiles: 0, deadheadMiles: null }, now });
    expect(row.rate_usd).toBeNull();
    expect(row.miles).toBeNull();
    expect(row.confidence).toEqual({});
    expect(row.transcript).toBe('');
    // A known driver location keeps the stored deadhead; a blank one clears it.
    expect(row).not.toHaveProperty('deadhead_miles');
    expect(row).not.toHaveProperty('loaded_route_miles');
    expect(row).not.toHaveProperty('outcome');
    expect(deadheadMilesForRow({ driver_location: ' ' }, null)).toBeNull();
    expect(deadheadMilesForRow({ deadhead_miles: '35 mi', driver_location: 'x' }, 12)).toBe(35);
  });

  it('adds the owner and caller only on insert', () => {
    expect(insertOnlyColumns('u1', null, { phone: '+15551234567', direction: 'outbound' })).toEqual({
      user_id: 'u1',
      caller_phone: '+15551234567',
      call_direction: 'outbound',
    });
    expect(insertOnlyColumns('u1', 'org-9', null)).toEqual({ user_id: 'u1', org_id: 'org-9' });
  });

  it('reads a row back as the current load, hiding a deadhead that was not heard', () => {
    const row = { id: 'l1', pickup_location: 'Dallas, TX', miles: 781, deadhead_miles: 33, weight: null, confidence: { rate: 0.9 } };
    const { data, confidence } = loadRecordFromRow(row);
    expect(Object.keys(data)).toHaveLength(18);
    expect(data).toMatchObject({ pickup_location: 'Dallas, TX', miles: '781', deadhead_miles: '', weight: '', rate: '' });
    expect(confidence).toEqual({ rate: 0.9 });
    const heard = loadRecordFromRow({ ...row, confidence: { deadhead_miles: 0.8 } });
    expect(heard.data.deadhead_miles).toBe('33');
    expect(loadRecordFromRow({ id: 'l2', confidence: 'bad' }).confidence).toEqual({});
  });
});

describe('outcomes, loss reasons and read errors', () => {
  it('knows the three outcomes and counts anything else as pending', () => {
    expect(['pending', 'booked', 'lost'].every(isLoadOutcome)).toBe(true);
    expect(isLoadOutcome('won')).toBe(false);
    expect(outcomeOf({ outcome: null })).toBe('pending');
    expect(outcomeOf({ outcome: 'lost' })).toBe('lost');
  });

  it('has one controllable loss reason', () => {
    expect(LOSS_REASONS.map((reason) => reason.key)).toEqual([
      'rate_too_low', 'already_covered', 'no_truck', 'requirements', 'schedule', 'lost_on_call', 'other',
    ]);
    expect(LOSS_REASONS.filter((reason) => reason.controllable).map((reason) => reason.label)).toEqual(['Lost on the call']);
  });

  it('words a failed statistics read', () => {
    expect(statsReadErrorText({ message: 'permission denied', details: '', hint: 'Sign in again' })).toBe(
      'permission denied — Sign in again',
    );
    expect(statsReadErrorText(null)).toBe('Could not read your loads');
  });
});
