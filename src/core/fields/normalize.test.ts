import { describe, expect, it } from 'vitest';
import type { LoadFieldKey } from '../records';
import {
  FIELD_DEFS,
  FIELD_KEYS,
  LOW_CONFIDENCE,
  PRIORITY_FIELD_DEFS,
  REQUIRED_FIELDS,
  confidenceTone,
  isLowConfidence,
} from './fieldDefs';
import { loadedMilesOf, normalizeCommittedValue, normalizeFieldValue } from './normalize';
import { LOCATION_STATES, STATES_AND_PROVINCES, lookupLocationState } from './states';
import { moneyForm, titleCase } from './textForms';
import { heavyTestFile, scaled } from '../../test/time';

heavyTestFile();

type Case = readonly [key: LoadFieldKey, input: string, expected: string, loadedMiles?: number | null];

describe('normalizeFieldValue', () => {
  const cases: readonly Case[] = [
    // Location
    ['pickup_location', 'Columbus, Ohio 43215', 'Columbus, OH 43215'],
    ['pickup_location', 'columbus, oh', 'Columbus, OH'],
    ['delivery_location', 'ST LOUIS MO', 'St Louis, MO'],
    ['delivery_location', 'St. Louis, MO.', 'St. Louis, MO'],
    ['driver_location', '5 miles north of Dallas, TX', '5 miles north of Dallas, TX'],
    ['driver_location', 'joliet il', 'Joliet Il'],
    ['driver_location', 'winston-salem', 'Winston-Salem'],
    ['pickup_location', 'kansas city missouri', 'Kansas City, MO'],
    ['pickup_location', 'new york new york', 'New York, NY'],
    ['pickup_location', 'Laredo TX 78045-1234', 'Laredo, TX 78045-1234'],
    ['pickup_location', '43215', '43215'],
    ['pickup_location', 'texas', 'Texas'],
    ['pickup_location', 'tx', 'TX'],
    ['pickup_location', 'Dallas, Dallas County, TX', 'Dallas, Dallas County, TX'],
    ['pickup_location', 'Toronto, Ontario', 'Toronto, ON'],
    ['pickup_location', 'somewhere over, Narnia', 'somewhere over, Narnia'],
    // Date and time
    ['pickup_datetime', 'tue 6/24 8am', 'Tue 6/24, 8:00 AM'],
    ['pickup_datetime', 'june 24th at 8 am', '6/24, 8:00 AM'],
    ['pickup_datetime', 'tomorrow 3pm', 'Tomorrow, 3:00 PM'],
    ['pickup_datetime', 'appt 6/24 08:00', '6/24, 8:00 AM Appointment'],
    ['pickup_datetime', 'friday', 'Fri'],
    ['pickup_datetime', '8am', '8am'],
    ['pickup_datetime', '13/5 8am', '13/5 8am'],
    ['pickup_datetime', '6/32 8am', '6/32 8am'],
    ['pickup_datetime', '8am tomorrow morning', '8am tomorrow morning'],
    ['pickup_datetime', 'tue 6/24 8am and 9am', 'tue 6/24 8am and 9am'],
    ['pickup_datetime', 'tue 6/24 8am 8:00 a.m.', 'Tue 6/24, 8:00 AM'],
    ['pickup_datetime', 'tue 6/24 at 8', 'tue 6/24 at 8'],
    ['pickup_datetime', 'tonight at 9', 'Tonight, 9:00 PM'],
    ['delivery_datetime', 'the 24th of june at noon', '6/24, 12:00 PM'],
    ['delivery_datetime', '6/24/2025 14:30', '6/24/2025, 2:30 PM'],
    ['delivery_datetime', 'Thursday 6/26/25 6am', 'Thu 6/26/25, 6:00 AM'],
    ['delivery_datetime', '24th 7:30 p.m.', '24th, 7:30 PM'],
    ['delivery_datetime', 'wed 15pm', 'Wed, 3:00 PM'],
    ['delivery_datetime', 'wed 25pm', 'wed 25pm'],
    ['delivery_datetime', 'Sept. 3 midnight', '9/3, 12:00 AM'],
    ['delivery_datetime', 'tomorrow 6/24 9am', '6/24, 9:00 AM'],
    // Window
    ['pickup_window', 'fcfs 10am-4pm', 'FCFS 10:00 AM - 4:00 PM'],
    ['pickup_window', '08:00-16:00', '8:00 AM - 4:00 PM'],
    ['pickup_window', '10:00-11:00', '10:00-11:00'],
    ['pickup_window', '10:00-16:00', '10:00 AM - 4:00 PM'],
    ['delivery_window', 'appt 9am to 11:30am', 'Appointment 9:00 AM - 11:30 AM'],
    ['delivery_window', '10:00 AM-4:00 PM', '10:00 AM - 4:00 PM'],
    ['delivery_window', 'asap', 'ASAP'],
    // Stops
    ['stops', 'live unload | joliet, il | tue 3pm', 'Live unload | Joliet, IL | Tue, 3:00 PM'],
    ['stops', 'Joliet, IL -> gary, in', 'Joliet, IL -> Gary, IN'],
    ['stops', 'joliet, il→gary, in', 'Joliet, IL→Gary, IN'],
    ['stops', 'drop | | mon 8am | extra', 'Drop |  | Mon, 8:00 AM | extra'],
    ['stops', 'peoria, il;;\n  joliet, il ', 'Peoria, IL; Joliet, IL'],
    ['stops', 'N/A', 'N/A'],
    ['stops', '--', '--'],
    ['stops', 'Direct', 'Direct'],
    // Notes
    ['additional_notes', 'lumper $150 per stop', 'lumper $150/stop'],
    ['additional_notes', 'detention 50 dollars an hour', 'detention $50/hr'],
    ['additional_notes', 'paid $1500.00, then $2.5 and 3 bucks', 'paid $1,500, then $2.50 and $3'],
    ['additional_notes', 'layover $250/day, TONU 150 usd', 'layover $250/day, TONU $150'],
    ['additional_notes', '$150 a lot', '$150 a lot'],
    ['additional_notes', 'dock 12 dollars', 'dock $12'],
    ['additional_notes', 'ref12 dollars, 1.5 dollars', 'ref12 dollars, $1.50'],
    // Weight
    ['weight', '43k', '43,000 lbs'],
    ['weight', '42000#', '42,000 lbs'],
    ['weight', '43,500 pounds', '43,500 lbs'],
    ['weight', '500 lbs', '500 lbs'],
    ['weight', '90000', '90,000 lbs'],
    ['weight', 'heavy, about 40k', 'Heavy, about 40k'],
    // Rate
    ['rate', '2.80 per mile', '$2.80/mi ($2,352 total)', 840],
    ['rate', '2.80 per mile', '$2.80/mi', null],
    ['rate', '$3/loaded mile', '$3.00/mi ($300 total)', 100],
    ['rate', '$2.80/mile ($2,100 total)', '$2.80/mi ($2,100 total)', 840],
    ['rate', '2 80 a mile', '$2.80/mi ($2,352 total)', 840],
    ['rate', '$25/mile', '$25/mile'],
    ['rate', '0.40/mi', '0.40/mi'],
    ['rate', '$50', '$50'],
    ['rate', '2.1k all-in', '$2,100 all in'],
    ['rate', '2150 flat rate', '$2,150 flat'],
    ['rate', '$2,100.50 total', '$2,100.50'],
    ['rate', '600k', '600k'],
    ['rate', 'call me', 'call me'],
    // Miles
    ['miles', '1,200 miles', '1200'],
    ['miles', '0', '0'],
    ['miles', '12000', '12000'],
    ['deadhead_miles', '60 mi.', '60'],
    ['deadhead_miles', 'abc', 'abc'],
    // Equipment
    ['equipment_type', '53 ft reefer', "53' Reefer"],
    ['equipment_type', "53' dry van", "53' Dry Van"],
    ['equipment_type', '48’ flat  beds', "48' Flatbed"],
    ['equipment_type', '53-foot step-deck', "53' Step Deck"],
    ['equipment_type', 'RGN', 'RGN'],
    ['equipment_type', 'power only', 'Power Only'],
    ['equipment_type', 'flat bed trailer', 'Flat bed trailer'],
    // First letter capitalised, or left alone
    ['commodity', 'frozen chicken', 'Frozen chicken'],
    ['commodity', 'FAK', 'FAK'],
    ['pickup_type', 'drop and hook', 'Drop and hook'],
    ['delivery_type', 'live Unload', 'live Unload'],
    ['trailer_instructions', 'pick empty → live load', 'pick empty → live load'],
  ];

  // Titles are built by hand: the test runner would read "$150" in a title as a variable.
  for (const [key, input, expected, loadedMiles = null] of cases) {
    it(`${key} ${JSON.stringify(input)} → ${JSON.stringify(expected)}`, () => {
      expect(normalizeFieldValue(key, input, loadedMiles)).toBe(expected);
    });
  }

  it('gives an already canonical value back unchanged', () => {
    for (const [key, , expected, loadedMiles = null] of cases) {
      expect(normalizeFieldValue(key, expected, loadedMiles), `${key} ${expected}`).toBe(expected);
    }
  });
});

describe('normalizeCommittedValue', () => {
  it('leaves empty, blank and missing values empty', () => {
    for (const value of ['', '   ', null, undefined]) {
      expect(normalizeCommittedValue('rate', value, { miles: '840' })).toBe('');
    }
  });

  it('trims and turns other values into text', () => {
    expect(normalizeCommittedValue('miles', 840, null)).toBe('840');
    expect(normalizeCommittedValue('commodity', '  steel coils ', {})).toBe('Steel coils');
  });

  it('uses the load miles for a per-mile rate only when they are a trip length', () => {
    const rate = '2.80 per mile';
    expect(normalizeCommittedValue('rate', rate, { miles: '840' })).toBe('$2.80/mi ($2,352 total)');
    expect(normalizeCommittedValue('rate', rate, { miles: '1,000 miles' })).toBe('$2.80/mi ($2,800 total)');
    for (const miles of ['12000', '0', 'far', '', undefined]) {
      expect(normalizeCommittedValue('rate', rate, { miles })).toBe('$2.80/mi');
    }
    expect(normalizeCommittedValue('rate', rate, null)).toBe('$2.80/mi');
  });

  it('reads loaded miles with the miles rule', () => {
    expect(loadedMilesOf('840')).toBe(840);
    expect(loadedMilesOf(' 10,000 mi ')).toBe(10000);
    expect(loadedMilesOf('10001')).toBeNull();
    expect(loadedMilesOf({})).toBeNull();
  });
});

describe('normalisation of pasted text', () => {
  // Large pastes must come back promptly: the bound only catches runaway backtracking.
  const big = 100_000;
  const notes = Array.from({ length: 2500 }, (_, i) => `stop ${i}: lumper $${i}.50 per stop, 12:30pm appt.`).join(' ');
  const inputs = [
    notes,
    ' '.repeat(big) + 'x',
    '1'.repeat(big) + ' dollars x',
    `$${'1,000'.repeat(big / 5)}x`,
    `${'a '.repeat(big / 2)},`,
    `${'8am '.repeat(big / 4)}`,
    `6/24 ${' '.repeat(big)} -> ${' '.repeat(big)};`,
    `53${' '.repeat(big)}ft`,
    `a${' '.repeat(big)}b 12345`,
    `${'7'.repeat(big)}am, ${'7/'.repeat(big / 2)}`,
    `2.80 /${' '.repeat(big)}mile (${' '.repeat(big)}`,
  ];

  it('finishes every rule quickly on 100 kB inputs', () => {
    let slowest = 0;
    for (const input of inputs) {
      for (const key of FIELD_KEYS) {
        const started = performance.now();
        normalizeCommittedValue(key, input, { miles: '840' });
        slowest = Math.max(slowest, performance.now() - started);
      }
    }
    expect(slowest).toBeLessThan(scaled(2000));
  });

  it('keeps the text of a long note and only rewrites its amounts', () => {
    const result = normalizeFieldValue('additional_notes', notes);
    expect(notes.length).toBeGreaterThan(big);
    expect(result.length).toBeGreaterThan(notes.length * 0.9);
    expect(result).toContain('stop 2499: lumper $2,499.50/stop, 12:30pm appt.');
  });
});

describe('field definitions', () => {
  it('lists the eighteen fields once, the priority six first in the widget order', () => {
    expect(new Set(FIELD_KEYS).size).toBe(18);
    expect(PRIORITY_FIELD_DEFS.map((def) => def.key)).toEqual([
      'pickup_location', 'delivery_location', 'pickup_datetime', 'delivery_datetime', 'rate', 'weight',
      'driver_location', 'pickup_type', 'pickup_window', 'stops', 'delivery_type', 'delivery_window',
      'commodity', 'equipment_type', 'miles', 'deadhead_miles', 'trailer_instructions', 'additional_notes',
    ]);
    for (const key of REQUIRED_FIELDS) expect(FIELD_KEYS).toContain(key);
    expect(FIELD_DEFS.find((def) => def.key === 'stops')?.placeholder).toBe('e.g. Live unload | Joliet, IL');
  });

  it.each([
    [0.8, 'high'], [0.5, 'med'], [0.49, 'low'], [1, 'high'], [undefined, 'low'], [Number.NaN, 'low'],
  ] as const)('confidence %s has the %s tone', (confidence, tone) => {
    expect(confidenceTone(confidence)).toBe(tone);
  });

  it('marks filled fields below the review mark, a missing confidence counting as 0', () => {
    expect(LOW_CONFIDENCE).toBe(0.7);
    expect(isLowConfidence('Dallas, TX', 0.7)).toBe(false);
    expect(isLowConfidence('Dallas, TX', 0.69)).toBe(true);
    expect(isLowConfidence('Dallas, TX', undefined)).toBe(true);
    expect(isLowConfidence('   ', 0.1)).toBe(false);
  });
});

describe('states and text forms', () => {
  it('has 61 location rows and 65 in all, each code once', () => {
    expect(LOCATION_STATES).toHaveLength(61);
    expect(STATES_AND_PROVINCES).toHaveLength(65);
    expect(new Set(STATES_AND_PROVINCES.map((row) => row.code)).size).toBe(65);
  });

  it('looks states up by name in any case or by code, never the route-only rows', () => {
    expect(lookupLocationState(' New  York ')).toBeNull();
    expect(lookupLocationState('new york')).toEqual({ code: 'NY', byName: true });
    expect(lookupLocationState('D.C.')).toEqual({ code: 'DC', byName: false });
    expect(lookupLocationState('Puerto Rico')).toBeNull();
    expect(lookupLocationState('PR')).toBeNull();
  });

  it('title-cases only text written in one case', () => {
    expect(titleCase("o'FALLON-st.charles")).toBe("o'FALLON-st.charles");
    expect(titleCase("O'FALLON ST.CHARLES")).toBe("O'Fallon St.Charles");
    expect(titleCase('McAllen')).toBe('McAllen');
  });

  it('writes money amounts', () => {
    const cases = [[2100, '$2,100'], [2100.5, '$2,100.50'], [2100.004, '$2,100'], [0.5, '$0.50'], [1234567, '$1,234,567']] as const;
    for (const [amount, text] of cases) expect(moneyForm(amount)).toBe(text);
  });
});
