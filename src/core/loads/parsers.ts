// Numbers read out of the free-text load fields for the saved row: the load's total in
// dollars, its loaded and deadhead miles, and the rate helpers the route card shares.
//
// Patterns are scanned with a look-behind so that they never restart inside a run of
// digits, and the context around each number is read from a short slice of a copy whose
// blanks are collapsed; a long pasted rate stays linear.

/** Text of a field: trimmed; a missing value is empty; anything else as its text. */
export function fieldText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return (typeof value === 'string' ? value : String(value)).trim();
}

const NUMBER = /(?<![\d.,])(?:\d{1,3}(?:,\d\d\d)+|\d+)(?:\.\d+)?/g;
// What may follow a number that is not money: per-mile rates, distances, shares, weights,
// stop and pallet counts.
const NOT_MONEY_AFTER = /^ ?(?:(?:\/|per\b) ?mi|mi\b|miles?\b|%|lbs?\b|pounds?\b|stops?\b|pallets?\b)/i;
// Identifiers (MC 123456, load # 998877, PO 4411) end the text before the number.
const IDENTIFIER_BEFORE = /(?:^|[^a-z])(?:mc|dot|load|ref|reference|order|po) ?#? ?$/i;
const THOUSANDS_AFTER = /^ ?k(?![a-z])/i;
const CONTEXT = 24;

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ');
}

/**
 * The load's total in dollars: the largest number from 100 to 500,000 that is not a
 * per-mile rate, a distance, a weight, a count or an identifier ("2.5k" is 2500). Null when
 * there is none.
 */
export function parseRateTotal(text: unknown): number | null {
  const source = collapse(fieldText(text));
  if (source === '') return null;
  let best: number | null = null;
  for (const match of source.matchAll(NUMBER)) {
    const start = match.index as number;
    const end = start + match[0].length;
    const after = source.slice(end, end + CONTEXT);
    if (NOT_MONEY_AFTER.test(after)) continue;
    if (IDENTIFIER_BEFORE.test(source.slice(Math.max(0, start - CONTEXT), start))) continue;
    let amount = Number(match[0].replace(/,/g, ''));
    if (amount < 1000 && THOUSANDS_AFTER.test(after)) amount *= 1000;
    if (amount >= 100 && amount <= 500_000 && (best === null || amount > best)) best = amount;
  }
  return best;
}

const BARE_MILES = /^(?:\d{1,3}(?:,\d\d\d)+|\d+)(?:\.\d+)?$/;
const MILES_AFTER = /^ ?(?:mi|miles?)\b/i;

/**
 * Miles in a text, 1 to 10,000, rounded: a text that is only a number (when bare numbers
 * are accepted), else the first number followed by "mi", "mile" or "miles". Null otherwise.
 */
export function parseMiles(text: unknown, bareNumbers = true): number | null {
  const source = collapse(fieldText(text));
  if (source === '') return null;
  let found: number | null = null;
  if (bareNumbers && BARE_MILES.test(source)) {
    found = Number(source.replace(/,/g, ''));
  } else {
    for (const match of source.matchAll(NUMBER)) {
      const end = (match.index as number) + match[0].length;
      if (MILES_AFTER.test(source.slice(end, end + CONTEXT))) {
        found = Number(match[0].replace(/,/g, ''));
        break;
      }
    }
  }
  if (found === null) return null;
  const miles = Math.round(found);
  return miles >= 1 && miles <= 10_000 ? miles : null;
}

/** The row's loaded miles: from the `miles` field, else a distance said in the rate text. */
export function loadedMilesForRow(fields: Readonly<Record<string, unknown>> | null | undefined): number | null {
  return parseMiles(fields?.miles) ?? parseMiles(fields?.rate, false);
}

/**
 * The row's deadhead miles: the field, else the route's deadhead, else none. With none,
 * null when the driver location is blank, and `undefined` (leave the stored value alone)
 * when a driver location is known.
 */
export function deadheadMilesForRow(
  fields: Readonly<Record<string, unknown>> | null | undefined,
  routeDeadheadMiles: number | null | undefined,
): number | null | undefined {
  const said = parseMiles(fields?.deadhead_miles);
  if (said !== null) return said;
  if (typeof routeDeadheadMiles === 'number' && Number.isFinite(routeDeadheadMiles)) return routeDeadheadMiles;
  return fieldText(fields?.driver_location) === '' ? null : undefined;
}

// ---------------------------------------------------------------------------------------
// Lane and rate helpers (the route card and the store)

/** The key by which a route answer belongs to a load's places. */
export function laneKey(driver: unknown, pickup: unknown, delivery: unknown): string {
  return [driver, pickup, delivery].map((place) => fieldText(place).toLowerCase()).join('|');
}

const PER_MILE_RATE = /(?<![\d.])\$?(\d+(?:\.\d+)?) ?(?:\/|\bper\b|\ba\b) ?(?:mi\b|mile)/i;

/** The first per-mile rate in a text, when it is from 0.50 to 20; else null. */
export function ratePerMileOf(text: unknown): number | null {
  const match = PER_MILE_RATE.exec(collapse(fieldText(text)));
  if (!match) return null;
  const rate = Number(match[1]);
  return rate >= 0.5 && rate <= 20 ? rate : null;
}

/** The load's total: a stated total, else a per-mile rate times the loaded miles; else null. */
export function totalRateOf(text: unknown, loadedMiles: number | null | undefined): number | null {
  const total = parseRateTotal(text);
  if (total !== null) return total;
  const perMile = ratePerMileOf(text);
  if (perMile !== null && typeof loadedMiles === 'number' && loadedMiles > 0) return perMile * loadedMiles;
  return null;
}

/** "$" and the total per mile with two decimals; the dash when it cannot be given. */
export function perMileText(total: number, miles: number): string {
  const value = total / miles;
  return Number.isFinite(value) ? `$${value.toFixed(2)}` : '—';
}
