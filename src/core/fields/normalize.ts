// Commit-time normalisation: when the dispatcher finishes editing a field, its value is
// rewritten into that field's canonical form. Extraction answers never pass through here,
// and confidences are never touched.
//
// Every pattern below is linear on long input: no nested quantifiers, unanchored patterns
// start behind a look-behind so they cannot restart inside a run of digits, and free
// blanks are bounded or collapsed first. A pasted note of many kilobytes must not hang the
// page.
import type { LoadFieldKey } from '../records';
import { lookupLocationState, isLocationStateCode, locationStateCodeByName } from './states';
import { capitalizeFirst, moneyForm, numberFromText, thousandsForm, titleCase } from './textForms';

/** Equipment names: the accepted forms (lower case, blanks collapsed) and the canonical one. */
export const EQUIPMENT_SYNONYMS: readonly (readonly [readonly string[], string])[] = Object.freeze([
  [
    [
      'reefer', 'reefers', 'refer', 'refers', 'refrigerated', 'refrigerated van', 'refrigerated trailer',
      'refrigerated truck', 'reefer van', 'reefer trailer', 'refer van', 'refer trailer',
    ],
    'Reefer',
  ],
  [['dry van', 'dryvan', 'dry vans', 'dryvans', 'van', 'vans', 'dry-van'], 'Dry Van'],
  [['flatbed', 'flat bed', 'flatbeds', 'flat beds', 'flat', 'flats'], 'Flatbed'],
  [['step deck', 'stepdeck', 'step decks', 'stepdecks', 'step-deck', 'drop deck', 'dropdeck'], 'Step Deck'],
  [['conestoga', 'conestogas'], 'Conestoga'],
  [['double drop', 'doubledrop', 'double drops', 'doubledrops'], 'Double Drop'],
  [['rgn', 'removable gooseneck'], 'RGN'],
  [['lowboy', 'lowboys'], 'Lowboy'],
  [['hot shot', 'hotshot', 'hot shots', 'hotshots'], 'Hotshot'],
  [['power only', 'poweronly'], 'Power Only'],
  [['box truck', 'boxtruck', 'box trucks', 'boxtrucks'], 'Box Truck'],
  [['tanker', 'tankers'], 'Tanker'],
  [['sprinter', 'sprinter van'], 'Sprinter Van'],
] as const);

/** Units after an amount in free notes, and the suffix each is written as. */
export const RATE_UNITS: Readonly<Record<string, string>> = Object.freeze({
  hour: '/hr',
  hours: '/hr',
  hr: '/hr',
  hrs: '/hr',
  day: '/day',
  days: '/day',
  mile: '/mi',
  miles: '/mi',
  mi: '/mi',
  stop: '/stop',
  stops: '/stop',
  week: '/week',
  weeks: '/week',
  wk: '/week',
});

/** Values of `stops` that say there are none; kept exactly as typed. */
const NO_STOPS = new Set(['none', 'na', 'n/a', 'no stops', 'direct', 'nil', '-', '--']);

// ---------------------------------------------------------------------------------------
// Location

const ZIP_ONLY = /^\d{5}(?:-\d{4})?$/;
const TRAILING_ZIP = /[\s,](\d{5}(?:-\d{4})?)$/;
const CITY_TEXT = /^\p{L}[\p{L} \t.'-]*$/u;

/** The text without the given characters at its end (a loop: a regex here could go quadratic). */
function trimEndOf(text: string, characters: string): string {
  let end = text.length;
  while (end > 0 && characters.includes(text.charAt(end - 1))) end -= 1;
  return text.slice(0, end);
}

function isCityText(text: string): boolean {
  return CITY_TEXT.test(text);
}

function cityAndState(city: string, code: string, zip: string): string {
  return `${titleCase(city)}, ${code}${zip ? ` ${zip}` : ''}`;
}

function matchCityAndState(text: string): string | null {
  let rest = text;
  let zip = '';
  const zipMatch = TRAILING_ZIP.exec(rest);
  if (zipMatch) {
    zip = zipMatch[1] as string;
    rest = trimEndOf(rest.slice(0, zipMatch.index), ' \t,');
  }
  const comma = rest.lastIndexOf(',');
  if (comma > 0) {
    const state = lookupLocationState(rest.slice(comma + 1));
    const city = rest.slice(0, comma).trim();
    return state && isCityText(city) ? cityAndState(city, state.code, zip) : null;
  }
  const words = rest.trim().split(/\s+/);
  for (let count = 3; count >= 1; count -= 1) {
    if (words.length <= count) continue;
    const tail = words.slice(-count).join(' ');
    const city = words.slice(0, -count).join(' ');
    const code =
      locationStateCodeByName(tail.replace(/\./g, '')) ?? (count === 1 && isLocationStateCode(tail) ? tail : null);
    if (code && isCityText(city)) return cityAndState(city, code, zip);
  }
  return null;
}

export function normalizeLocation(value: string): string {
  const text = value.trim().replace(/\.$/, '');
  if (text === '' || ZIP_ONLY.test(text)) return text;
  const alone = lookupLocationState(text);
  // A bare code is written as the postal code itself (TX), a name title-cased.
  if (alone) return alone.byName ? titleCase(text) : alone.code;
  const matched = matchCityAndState(text);
  if (matched) return matched;
  if (isCityText(text) && text.trim().split(/\s+/).length <= 4) return titleCase(text);
  return text;
}

// ---------------------------------------------------------------------------------------
// Date and time

const MONTH_NAMES = [
  'january', 'february', 'march', 'april', 'may', 'june',
  'july', 'august', 'september', 'october', 'november', 'december',
];
const MONTH_WORDS = [...MONTH_NAMES, ...MONTH_NAMES.map((name) => name.slice(0, 3)), 'sept']
  .filter((word, index, all) => all.indexOf(word) === index)
  .sort((a, b) => b.length - a.length);
const MONTH_ALT = MONTH_WORDS.join('|');

const WEEKDAYS: Readonly<Record<string, string>> = {
  mon: 'Mon', monday: 'Mon',
  tue: 'Tue', tues: 'Tue', tuesday: 'Tue',
  wed: 'Wed', weds: 'Wed', wednesday: 'Wed',
  thu: 'Thu', thur: 'Thu', thurs: 'Thu', thursday: 'Thu',
  fri: 'Fri', friday: 'Fri',
  sat: 'Sat', saturday: 'Sat',
  sun: 'Sun', sunday: 'Sun',
};
const WEEKDAY_ALT = Object.keys(WEEKDAYS).sort((a, b) => b.length - a.length).join('|');

const NUMERIC_DATE = /(?<![\d:])(\d{1,2})\/(\d{1,2})(?:\/(\d{4}|\d{2}))?(?![\d:])/;
const MONTH_THEN_DAY = new RegExp(`\\b(${MONTH_ALT})(?![a-z])\\.?\\s{0,3}(\\d{1,2})(?:st|nd|rd|th)?(?![\\d:a-z])`);
const DAY_OF_MONTH = new RegExp(
  `\\bthe\\s{1,3}(\\d{1,2})(?:st|nd|rd|th)?\\s{1,3}of\\s{1,3}(${MONTH_ALT})(?![a-z])\\.?`,
);
const ORDINAL_DAY = /(?<![\d:])(\d{1,2})(st|nd|rd|th)(?![a-z\d])/;
const WEEKDAY_WORD = new RegExp(`\\b(${WEEKDAY_ALT})\\b`);
const DAY_WORD = /\b(today|tomorrow|tonight)\b/;
const APPOINTMENT_WORD = /\b(?:appointment|appt)\b\.?/g;
const TIME_12H = /(?<![\d:])(\d{1,2})(?::(\d{2}))?\s?([ap])\.?m(?![a-z])\.?/g;
const NOON_OR_MIDNIGHT = /\b(noon|midnight)\b/g;
const TIME_24H = /(?<![\d:])(0\d|1[3-9]|2[0-3]):([0-5]\d)(?![\d:])/g;
const BARE_HOUR =
  /(?:\b(?:at|by|around|before|after)\s{1,3}|@\s{0,3})?(?<![\d:])(\d{1,2})(?::([0-5]\d))?(?:\s{0,3}o['’]?clock\b)?(?![\d:])/g;
const FILLER_WORDS = /\b(?:on|at|by|the|of|around)\b/g;
const PERIOD_WORDS = /\b(?:morning|afternoon|evening|night)\b/;

interface ClockTime {
  hour: number;
  minute: number;
  half: 'AM' | 'PM' | null;
}

function monthNumber(word: string): number {
  return MONTH_NAMES.findIndex((name) => name.startsWith(word.slice(0, 3))) + 1;
}

function clockText(time: ClockTime): string {
  return `${time.hour}:${String(time.minute).padStart(2, '0')}${time.half ? ` ${time.half}` : ''}`;
}

/** A 24-hour clock reading as a 12-hour time. */
function fromTwentyFour(hour: number, minute: number): ClockTime {
  return { hour: hour % 12 === 0 ? 12 : hour % 12, minute, half: hour < 12 ? 'AM' : 'PM' };
}

export function normalizeDateTime(value: string): string {
  const original = value;
  let copy = value.toLowerCase();
  let invalid = false;

  // Each recognised piece is cut out so that what is left can be checked for leftovers.
  const cutFirst = (pattern: RegExp): RegExpExecArray | null => {
    const match = pattern.exec(copy);
    if (match) copy = `${copy.slice(0, match.index)} ${copy.slice(match.index + match[0].length)}`;
    return match;
  };
  const cutEach = (pattern: RegExp, take: (match: string[]) => boolean): void => {
    copy = copy.replace(pattern, (...args: unknown[]) => {
      const match = args.slice(0, -2) as string[];
      return take(match) ? ' ' : (match[0] as string);
    });
  };

  let date: string | null = null;
  const numeric = cutFirst(NUMERIC_DATE);
  if (numeric) {
    const month = Number(numeric[1]);
    const day = Number(numeric[2]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return original;
    date = `${month}/${day}${numeric[3] ? `/${numeric[3]}` : ''}`;
  } else {
    const spoken = cutFirst(MONTH_THEN_DAY);
    const inverted = spoken ? null : cutFirst(DAY_OF_MONTH);
    const month = spoken ? monthNumber(spoken[1] as string) : inverted ? monthNumber(inverted[2] as string) : 0;
    const dayText = spoken ? spoken[2] : inverted ? inverted[1] : undefined;
    if (dayText !== undefined) {
      const day = Number(dayText);
      if (month < 1 || day < 1 || day > 31) return original;
      date = `${month}/${day}`;
    }
  }

  let ordinal: string | null = null;
  if (date === null) {
    const found = cutFirst(ORDINAL_DAY);
    if (found) {
      const day = Number(found[1]);
      if (day < 1 || day > 31) return original;
      ordinal = `${found[1]}${found[2]}`;
    }
  }

  const weekdayMatch = cutFirst(WEEKDAY_WORD);
  const weekday = weekdayMatch ? (WEEKDAYS[weekdayMatch[1] as string] ?? null) : null;
  const dayWordMatch = cutFirst(DAY_WORD);
  const dayWord = dayWordMatch ? (dayWordMatch[1] as string) : null;
  let appointment = false;
  cutEach(APPOINTMENT_WORD, () => (appointment = true));

  const times: ClockTime[] = [];
  cutEach(TIME_12H, (match) => {
    let hour = Number(match[1]);
    const minute = match[2] === undefined ? 0 : Number(match[2]);
    if (hour > 23 || minute > 59) {
      invalid = true;
      return false;
    }
    let half: 'AM' | 'PM' = match[3] === 'p' ? 'PM' : 'AM';
    if (hour >= 13) {
      hour -= 12;
      half = 'PM';
    } else if (hour === 0) {
      hour = 12;
    }
    times.push({ hour, minute, half });
    return true;
  });
  if (invalid) return original;
  cutEach(NOON_OR_MIDNIGHT, (match) => {
    times.push({ hour: 12, minute: 0, half: match[1] === 'noon' ? 'PM' : 'AM' });
    return true;
  });
  cutEach(TIME_24H, (match) => {
    times.push(fromTwentyFour(Number(match[1]), Number(match[2])));
    return true;
  });
  cutEach(BARE_HOUR, (match) => {
    const hour = Number(match[1]);
    if (hour < 1 || hour > 12) return false;
    times.push({ hour, minute: match[2] === undefined ? 0 : Number(match[2]), half: null });
    return true;
  });

  if (dayWord === 'tonight') for (const time of times) time.half ??= 'PM';
  const seen = new Set<string>();
  const distinct = times.filter((time) => {
    const key = clockText(time);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });

  const leftover = copy.replace(FILLER_WORDS, '').replace(/[\s,.@-]/g, '');
  const hasDay = date !== null || ordinal !== null || weekday !== null || dayWord !== null;
  const time = distinct[0];
  if (
    leftover !== '' ||
    PERIOD_WORDS.test(original.toLowerCase()) ||
    distinct.length > 1 ||
    (time !== undefined && time.half === null) ||
    !hasDay
  ) {
    return original;
  }

  const dayPart = dayWord && date === null ? capitalizeFirst(dayWord) : (weekday ?? '');
  const datePart = date ?? ordinal ?? '';
  let result = [dayPart, datePart].filter((part) => part !== '').join(' ');
  if (time) result += `, ${clockText(time)}`;
  if (appointment) result += ' Appointment';
  return result;
}

// ---------------------------------------------------------------------------------------
// Window

const WINDOW_12H = /(?<![\d:])(0?[1-9]|1[0-2])(?::([0-5]\d))?\s?([ap])\.?m(?![a-z])\.?/gi;
const WINDOW_CLOCK = /(?<![\d:])(\d{1,2}):([0-5]\d)(?![\d:])(?!\s?[ap]\.?m(?![a-z]))/gi;
const WINDOW_RANGE = /(?<=\d [AP]M)\s*(?:-|–|\b[Tt][Oo]\b)\s*(?=\d)/g;

function isUnambiguous24(hourText: string): boolean {
  const hour = Number(hourText);
  return hour === 0 || (hourText.length === 2 && hourText.startsWith('0')) || (hour >= 13 && hour <= 23);
}

export function normalizeWindow(value: string): string {
  let text = value.replace(WINDOW_12H, (_all, hour: string, minute: string | undefined, half: string) =>
    clockText({ hour: Number(hour), minute: minute === undefined ? 0 : Number(minute), half: half.toLowerCase() === 'p' ? 'PM' : 'AM' }),
  );
  let anyUnambiguous = false;
  for (const match of text.matchAll(WINDOW_CLOCK)) {
    if (Number(match[1]) <= 23 && isUnambiguous24(match[1] as string)) anyUnambiguous = true;
  }
  text = text.replace(WINDOW_CLOCK, (all, hour: string, minute: string) => {
    if (Number(hour) > 23 || !(anyUnambiguous || isUnambiguous24(hour))) return all;
    return clockText(fromTwentyFour(Number(hour), Number(minute)));
  });
  text = text.replace(WINDOW_RANGE, ' - ');
  text = text.replace(/^(?:appointment|appt)\b\.?/i, 'Appointment');
  text = text.replace(/\bfcfs\b/gi, 'FCFS');
  if (text.trim().toLowerCase() === 'asap') return 'ASAP';
  return text;
}

// ---------------------------------------------------------------------------------------
// Stops

const ARROW = /(->|→)/;

function normalizeStopPart(part: string): string {
  if (part.includes('|')) {
    return part
      .split('|')
      .map((piece, index) => {
        const trimmed = piece.trim();
        if (trimmed === '') return '';
        if (index === 0) return capitalizeFirst(trimmed);
        if (index === 1) return normalizeLocation(trimmed);
        if (index === 2) return normalizeDateTime(trimmed);
        return trimmed;
      })
      .join(' | ');
  }
  // Arrows keep the blanks around them as typed; only the places between are rewritten.
  return part
    .split(ARROW)
    .map((piece, index) => {
      if (index % 2 === 1 || piece.trim() === '') return piece;
      const lead = piece.length - piece.trimStart().length;
      const tail = piece.trimEnd().length;
      return piece.slice(0, lead) + normalizeLocation(piece.slice(lead, tail)) + piece.slice(tail);
    })
    .join('');
}

export function normalizeStops(value: string): string {
  const text = value.trim();
  if (NO_STOPS.has(text.toLowerCase())) return text;
  return text
    .split(/[;\r\n]+/)
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map(normalizeStopPart)
    .join('; ');
}

// ---------------------------------------------------------------------------------------
// Notes: money amounts in free text

const AMOUNT_NUMBER = String.raw`(?:\d{1,3}(?:,\d\d\d)+|\d+)(?:\.\d{1,2})?(?![.,]?\d)`;
const AMOUNT_WORD = String.raw`(?:dollars?|bucks|usd)(?![a-z])`;
const AMOUNT_UNIT = String.raw`(?:\s{0,3}\/\s{0,3}|\s{1,3}(?:per|an?)\s{1,3})([a-z]+)`;
const NOTE_AMOUNT = new RegExp(
  String.raw`(?:\$\s?(${AMOUNT_NUMBER})(?:\s{0,3}${AMOUNT_WORD})?|(?<![\p{L}\d$.,])(${AMOUNT_NUMBER})\s{0,3}${AMOUNT_WORD})(?:${AMOUNT_UNIT})?`,
  'giu',
);

export function normalizeNotes(value: string): string {
  return value.replace(NOTE_AMOUNT, (all, dollarNumber?: string, wordNumber?: string, unit?: string) => {
    const amount = numberFromText((dollarNumber ?? wordNumber) as string);
    if (!Number.isFinite(amount)) return all;
    if (unit === undefined) return moneyForm(amount);
    const suffix = RATE_UNITS[unit.toLowerCase()];
    return suffix === undefined ? all : moneyForm(amount) + suffix;
  });
}

// ---------------------------------------------------------------------------------------
// Weight

const WEIGHT = /^(\d{1,3}(?:,\d\d\d)+|\d+(?:\.\d+)?) ?(k)? ?(?:lbs?\.?|pounds?|#)?$/i;

export function normalizeWeight(value: string): string {
  const match = WEIGHT.exec(collapseBlanks(value));
  if (!match) return capitalizeFirst(value);
  const weight = numberFromText(match[1] as string) * (match[2] ? 1000 : 1);
  // Too small for a truckload: whatever unit was meant, it is not ours to add.
  if (!(weight >= 1000)) return value;
  return `${thousandsForm(weight)} lbs`;
}

// ---------------------------------------------------------------------------------------
// Rate

const PER_MILE_SUFFIX = String.raw` ?(?:\/|(?:per|an?) ) ?(?:loaded )?mi(?:le)?s?\.?`;
const PER_MILE = new RegExp(
  String.raw`^\$? ?(\d{1,2}(?:\.\d{1,2})?)${PER_MILE_SUFFIX}(?: ?\(? ?\$? ?(\d{1,3}(?:,\d\d\d)+|\d{3,6})(?: ?(?:total|all[ -]?in|flat))? ?\)?)?$`,
  'i',
);
const PER_MILE_SPOKEN = new RegExp(String.raw`^\$? ?(\d{1,2}) (\d{2})${PER_MILE_SUFFIX}$`, 'i');
const RATE_TOTAL =
  /^\$? ?(\d{1,3}(?:,\d\d\d)+(?:\.\d{1,2})?|\d+(?:\.\d{1,2})?) ?(k)?(?: ?(all[ -]?in|flat(?: rate)?|total|usd|dollars?))?\.?$/i;

function perMileForm(rate: number, total: number | null): string {
  const perMile = `$${rate.toFixed(2)}/mi`;
  return total === null ? perMile : `${perMile} (${moneyForm(total)} total)`;
}

function inPerMileRange(rate: number): boolean {
  return rate >= 0.5 && rate <= 20;
}

export function normalizeRate(value: string, loadedMiles: number | null = null): string {
  const text = collapseBlanks(value);
  const computedTotal = (rate: number): number | null =>
    typeof loadedMiles === 'number' && Number.isFinite(loadedMiles) && loadedMiles > 0
      ? Math.round(rate * loadedMiles)
      : null;

  const perMile = PER_MILE.exec(text);
  if (perMile) {
    const rate = Number(perMile[1]);
    if (!inPerMileRange(rate)) return value;
    const stated = perMile[2] === undefined ? null : numberFromText(perMile[2]);
    return perMileForm(rate, stated ?? computedTotal(rate));
  }
  const spoken = PER_MILE_SPOKEN.exec(text);
  if (spoken) {
    const rate = Number(spoken[1]) + Number(spoken[2]) / 100;
    if (!inPerMileRange(rate)) return value;
    return perMileForm(rate, computedTotal(rate));
  }
  const total = RATE_TOTAL.exec(text);
  if (total) {
    const amount = numberFromText(total[1] as string) * (total[2] ? 1000 : 1);
    if (!(amount >= 100 && amount <= 500_000)) return value;
    const words = (total[3] ?? '').toLowerCase();
    const tail = words.startsWith('all') ? ' all in' : words.startsWith('flat') ? ' flat' : '';
    return moneyForm(amount) + tail;
  }
  return value;
}

// ---------------------------------------------------------------------------------------
// Miles

const MILES = /^(\d{1,3}(?:,\d\d\d)+|\d+) ?(?:mi|miles?)?\.?$/i;

/** The digits of a miles text, or null when the text is not just a distance. */
function milesDigits(value: string): string | null {
  const match = MILES.exec(collapseBlanks(value));
  if (!match) return null;
  return (match[1] as string).replace(/,/g, '').replace(/^0+(?=\d)/, '');
}

export function normalizeMiles(value: string): string {
  return milesDigits(value) ?? value;
}

/** A trip length of 1 to 10,000 read from the `miles` field by the miles rule, else null. */
export function loadedMilesOf(milesField: unknown): number | null {
  if (typeof milesField !== 'string' && typeof milesField !== 'number') return null;
  const digits = milesDigits(String(milesField).trim());
  if (digits === null) return null;
  const miles = Number(digits);
  return miles >= 1 && miles <= 10_000 ? miles : null;
}

// ---------------------------------------------------------------------------------------
// Equipment

const EQUIPMENT_LENGTH = /^(\d{2}) ?(?:'|’|-foot|ft\.?|foot|feet)(?![a-z])/i;
const CANONICAL_EQUIPMENT = new Map<string, string>();
for (const [forms, canonical] of EQUIPMENT_SYNONYMS) {
  for (const form of forms) if (!CANONICAL_EQUIPMENT.has(form)) CANONICAL_EQUIPMENT.set(form, canonical);
}

export function normalizeEquipment(value: string): string {
  const text = collapseBlanks(value);
  const length = EQUIPMENT_LENGTH.exec(text);
  const rest = (length ? text.slice(length[0].length) : text).trim().toLowerCase();
  const canonical = CANONICAL_EQUIPMENT.get(rest);
  if (canonical === undefined) return capitalizeFirst(value);
  return length ? `${length[1]}' ${canonical}` : canonical;
}

// ---------------------------------------------------------------------------------------
// Dispatch

function collapseBlanks(text: string): string {
  return text.trim().replace(/\s+/g, ' ');
}

/**
 * The canonical form of one field's trimmed, non-empty value. `loadedMiles` (1 to 10,000)
 * lets a per-mile rate show its total.
 */
export function normalizeFieldValue(key: LoadFieldKey | string, text: string, loadedMiles: number | null = null): string {
  if (typeof text !== 'string') return '';
  const value = text.trim();
  if (value === '') return '';
  switch (key) {
    case 'driver_location':
    case 'pickup_location':
    case 'delivery_location':
      return normalizeLocation(value);
    case 'pickup_datetime':
    case 'delivery_datetime':
      return normalizeDateTime(value);
    case 'pickup_window':
    case 'delivery_window':
      return normalizeWindow(value);
    case 'stops':
      return normalizeStops(value);
    case 'additional_notes':
      return normalizeNotes(value);
    case 'weight':
      return normalizeWeight(value);
    case 'rate':
      return normalizeRate(value, loadedMiles);
    case 'miles':
    case 'deadhead_miles':
      return normalizeMiles(value);
    case 'equipment_type':
      return normalizeEquipment(value);
    case 'commodity':
    case 'pickup_type':
    case 'delivery_type':
      return capitalizeFirst(value);
    default:
      return value;
  }
}

/**
 * The committed value of one field: as text (none becomes empty) and trimmed; empty stays
 * empty; otherwise its canonical form, with the load's own miles for the rate rule.
 */
export function normalizeCommittedValue(
  key: LoadFieldKey | string,
  value: unknown,
  fields: Readonly<Partial<Record<string, unknown>>> | null | undefined,
): string {
  const text = value === null || value === undefined ? '' : String(value).trim();
  if (text === '') return '';
  return normalizeFieldValue(key, text, loadedMilesOf(fields?.miles));
}
