import { describe, expect, it } from 'vitest';
import {
  buildDriverMessage,
  combineWhen,
  deadheadText,
  driverMessageCopyText,
  driverMessageHoles,
  driverMessageSegments,
  driverMessageText,
  stopsOf,
  weightText,
} from './driverMessage';

const FULL_LOAD = {
  pickup_type: 'Live load',
  pickup_location: 'Amarillo, TX',
  pickup_datetime: 'Tue 6/24, 8:00 AM',
  stops: 'Live unload | Joliet, IL',
  delivery_type: 'Live unload',
  delivery_location: 'Tulsa, OK',
  delivery_datetime: 'Thu 6/26, 6:00 AM',
  equipment_type: 'Reefer',
  weight: '43,000 lbs',
  commodity: 'Frozen chicken',
  additional_notes: 'Lumpers required',
  deadhead_miles: '60',
  rate: '$2.80/mi ($2,352 total)',
};

describe('buildDriverMessage', () => {
  it('writes every fact of a full load in its blocks', () => {
    expect(driverMessageCopyText(buildDriverMessage(FULL_LOAD))).toBe(
      [
        'Pick up: Live load\nAmarillo, TX - Tue 6/24, 8:00 AM',
        'Stop 1: Live unload\nJoliet, IL',
        'Stop 2: Live unload\nTulsa, OK - Thu 6/26, 6:00 AM',
        'Equipment: Reefer',
        'Weight: 43,000 lbs',
        'Commodity: Frozen chicken',
        'Notes: Lumpers required',
        'Deadhead: 60 mi',
        'Rate: $2.80/mi ($2,352 total)',
      ].join('\n\n'),
    );
  });

  it('puts holes where an empty load lacks facts', () => {
    for (const load of [null, undefined, {}, { stops: 'none', additional_notes: '  ' }]) {
      const message = buildDriverMessage(load);
      expect(driverMessageCopyText(message)).toBe(
        ['Pick up: TBD', 'Stop 1: TBD', 'Equipment: TBD', 'Weight: TBD', 'Commodity: TBD', 'Rate: TBD'].join('\n\n'),
      );
      expect(driverMessageHoles(message)).toEqual([
        'pickup location', 'stop location', 'equipment', 'weight', 'commodity', 'rate',
      ]);
      expect(driverMessageText(message)).toContain('Pick up: ?{pickup_location}?');
    }
  });

  it('leaves out stops whose place is missing', () => {
    const message = buildDriverMessage({ stops: 'Drop | | Tue 3pm; n/a | Gary, IN' });
    expect(driverMessageCopyText(message)).toContain('Stop 1: n/a\nGary, IN\n\nStop 2: TBD\n\n');
    expect(driverMessageHoles(message)).toEqual(['pickup location', 'stop location', 'equipment', 'weight', 'commodity', 'rate']);
  });

  it('keeps a value that looks like a hole as text', () => {
    const message = buildDriverMessage({ ...FULL_LOAD, commodity: 'Widgets ?{rate}? and ?{weight}?', rate: '' });
    expect(driverMessageCopyText(message)).toContain('Commodity: Widgets ?{rate}? and ?{weight}?');
    expect(driverMessageCopyText(message)).toMatch(/Rate: TBD$/);
    expect(driverMessageHoles(message)).toEqual(['rate']);
    const holes = driverMessageSegments(message).filter((segment) => segment.kind === 'hole');
    expect(holes).toEqual([{ kind: 'hole', key: 'rate' }]);
  });

  it('joins the pickup time and window without repeating a time', () => {
    const pickupLine = (datetime: string, window: string) =>
      driverMessageCopyText(buildDriverMessage({ pickup_location: 'Dallas, TX', pickup_datetime: datetime, pickup_window: window }))
        .split('\n\n')[0];
    expect(pickupLine('Tue 6/24, 8:00 AM', '8am')).toBe('Pick up: Dallas, TX - Tue 6/24, 8:00 AM');
    expect(pickupLine('Tue 6/24', 'FCFS 8am-3pm')).toBe('Pick up: Dallas, TX - Tue 6/24 FCFS 8am-3pm');
    expect(pickupLine('', 'FCFS')).toBe('Pick up: Dallas, TX - FCFS');
  });

  it('adds stops from the stops field before the delivery', () => {
    const text = driverMessageCopyText(buildDriverMessage({ stops: 'Joliet, IL -> Gary, IN', delivery_location: 'Tulsa, OK' }));
    expect(text).toContain('Stop 1: Joliet, IL\n\nStop 2: Gary, IN\n\nStop 3: Tulsa, OK');
    for (const stops of ['none', 'direct', 'N/A; --']) {
      expect(driverMessageCopyText(buildDriverMessage({ stops, delivery_location: 'Tulsa, OK' }))).toContain(
        'Pick up: TBD\n\nStop 1: Tulsa, OK\n\n',
      );
    }
  });
});

describe('message pieces', () => {
  it.each([
    ['43000', '43000 lbs'], ['20 tons', '20 tons'], ['43,000 lbs.', '43,000 lbs.'], ['43000lbs', '43000lbs'],
    ['18 kg', '18 kg'], ['', ''],
  ])('weight %j is written %j', (weight, text) => {
    expect(weightText(weight)).toBe(text);
  });

  it.each([['60', '60 mi'], ['60 miles', '60 miles'], ['60mi', '60mi'], ['about 60 MI', 'about 60 MI'], [' ', '']])(
    'deadhead %j is written %j',
    (deadhead, text) => {
      expect(deadheadText(deadhead)).toBe(text);
    },
  );

  it('reads stops with bars, arrows and none-like pieces', () => {
    expect(stopsOf('Live unload | Joliet, IL | Tue 3pm; Gary, IN → none\nnil')).toEqual([
      { action: 'Live unload', location: 'Joliet, IL', when: 'Tue 3pm' },
      { action: '', location: 'Gary, IN', when: '' },
    ]);
    expect(stopsOf(null)).toEqual([]);
  });

  it.each([
    ['Tue 6/24, 8:00 AM', '8am', 'Tue 6/24, 8:00 AM'],
    ['Tue 6/24 at 14:00', 'appt at 2 p.m.', 'Tue 6/24 at 14:00 appt'],
    ['Tue 6/24, 8:00 AM', 'appt@8am', 'Tue 6/24, 8:00 AM appt'],
    ['Tue 6/24', 'tue 6/24', 'Tue 6/24'],
    ['6/24', 'Tue 6/24 FCFS', 'Tue 6/24 FCFS'],
    ['Tue 6/24, 8:00 AM', '8am-10am', 'Tue 6/24, 8:00 AM 8am-10am'],
    ['Tue 6/24 10:00', '10am', 'Tue 6/24 10:00 10am'],
  ])('combines %j with window %j', (dateTime, window, combined) => {
    expect(combineWhen(dateTime, window)).toBe(combined);
  });
});

describe('messages that arrive as text', () => {
  it('cuts holes out of the marked text form', () => {
    const text = 'Rate: ?{rate}?\n\nWeight: ?{weight}? ?{rate}? ?{trailer_instructions}? ?{Not a hole}?';
    expect(driverMessageSegments(text)).toEqual([
      { kind: 'text', text: 'Rate: ' },
      { kind: 'hole', key: 'rate' },
      { kind: 'text', text: '\n\nWeight: ' },
      { kind: 'hole', key: 'weight' },
      { kind: 'text', text: ' ' },
      { kind: 'hole', key: 'rate' },
      { kind: 'text', text: ' ' },
      { kind: 'hole', key: 'trailer_instructions' },
      { kind: 'text', text: ' ?{Not a hole}?' },
    ]);
    expect(driverMessageHoles(text)).toEqual(['rate', 'weight', 'trailer instructions']);
    expect(driverMessageCopyText(text)).toBe('Rate: TBD\n\nWeight: TBD TBD TBD ?{Not a hole}?');
  });

  it('treats null as an empty message', () => {
    expect(driverMessageSegments(null)).toEqual([]);
    expect(driverMessageCopyText(null)).toBe('');
    expect(driverMessageHoles(undefined)).toEqual([]);
  });
});
