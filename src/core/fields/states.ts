// US states and Canadian provinces with their postal codes. The location rule knows the
// first 61 rows; the route card also knows the four territories at the end.

export interface StateRow {
  readonly code: string;
  readonly name: string;
}

const LOCATION_ROWS: readonly StateRow[] = [
  ['AL', 'Alabama'], ['AK', 'Alaska'], ['AZ', 'Arizona'], ['AR', 'Arkansas'], ['CA', 'California'],
  ['CO', 'Colorado'], ['CT', 'Connecticut'], ['DE', 'Delaware'], ['FL', 'Florida'], ['GA', 'Georgia'],
  ['HI', 'Hawaii'], ['ID', 'Idaho'], ['IL', 'Illinois'], ['IN', 'Indiana'], ['IA', 'Iowa'],
  ['KS', 'Kansas'], ['KY', 'Kentucky'], ['LA', 'Louisiana'], ['ME', 'Maine'], ['MD', 'Maryland'],
  ['MA', 'Massachusetts'], ['MI', 'Michigan'], ['MN', 'Minnesota'], ['MS', 'Mississippi'], ['MO', 'Missouri'],
  ['MT', 'Montana'], ['NE', 'Nebraska'], ['NV', 'Nevada'], ['NH', 'New Hampshire'], ['NJ', 'New Jersey'],
  ['NM', 'New Mexico'], ['NY', 'New York'], ['NC', 'North Carolina'], ['ND', 'North Dakota'], ['OH', 'Ohio'],
  ['OK', 'Oklahoma'], ['OR', 'Oregon'], ['PA', 'Pennsylvania'], ['RI', 'Rhode Island'], ['SC', 'South Carolina'],
  ['SD', 'South Dakota'], ['TN', 'Tennessee'], ['TX', 'Texas'], ['UT', 'Utah'], ['VT', 'Vermont'],
  ['VA', 'Virginia'], ['WA', 'Washington'], ['WV', 'West Virginia'], ['WI', 'Wisconsin'], ['WY', 'Wyoming'],
  ['DC', 'District of Columbia'],
  ['AB', 'Alberta'], ['BC', 'British Columbia'], ['MB', 'Manitoba'], ['NB', 'New Brunswick'],
  ['NL', 'Newfoundland and Labrador'], ['NS', 'Nova Scotia'], ['ON', 'Ontario'], ['PE', 'Prince Edward Island'],
  ['QC', 'Quebec'], ['SK', 'Saskatchewan'],
].map(([code, name]) => Object.freeze({ code: code as string, name: name as string }));

const ROUTE_ONLY_ROWS: readonly StateRow[] = [
  ['PR', 'Puerto Rico'], ['YT', 'Yukon'], ['NT', 'Northwest Territories'], ['NU', 'Nunavut'],
].map(([code, name]) => Object.freeze({ code: code as string, name: name as string }));

/** All 65 rows: the 61 of the location rule, then the four the route card adds. */
export const STATES_AND_PROVINCES: readonly StateRow[] = Object.freeze([...LOCATION_ROWS, ...ROUTE_ONLY_ROWS]);

/** The 61 rows the location rule matches against. */
export const LOCATION_STATES: readonly StateRow[] = Object.freeze([...LOCATION_ROWS]);

/**
 * Further spellings the route card accepts, keyed by the spelling after lower-casing and
 * turning each run of other characters than letters and digits into one blank.
 */
export const STATE_SPELLINGS: Readonly<Record<string, string>> = Object.freeze({
  'wash dc': 'DC',
  calif: 'CA',
  fla: 'FL',
  tex: 'TX',
  penn: 'PA',
  mass: 'MA',
  mich: 'MI',
  minn: 'MN',
  wisc: 'WI',
  ariz: 'AZ',
  colo: 'CO',
  tenn: 'TN',
  newfoundland: 'NL',
  pei: 'PE',
  que: 'QC',
  pq: 'QC',
  nf: 'NL',
  nfld: 'NL',
});

const LOCATION_CODE_BY_NAME = new Map(LOCATION_ROWS.map((row) => [row.name.toLowerCase(), row.code]));
const LOCATION_CODES = new Set(LOCATION_ROWS.map((row) => row.code));

/** The code of a state or province name of the location rule's rows (any letter case), else null. */
export function locationStateCodeByName(name: string): string | null {
  return LOCATION_CODE_BY_NAME.get(name.toLowerCase()) ?? null;
}

/** Whether the text is exactly one of the location rule's two-letter codes, as written. */
export function isLocationStateCode(text: string): boolean {
  return LOCATION_CODES.has(text);
}

export interface StateMatch {
  readonly code: string;
  /** Whether the text named the state rather than giving its code. */
  readonly byName: boolean;
}

/**
 * The location rule's state lookup: full stops removed, trimmed and lower-cased, a name
 * of the 61 rows; else, upper-cased, one of their codes. Null when it is neither.
 */
export function lookupLocationState(text: string): StateMatch | null {
  const probe = text.replace(/\./g, '').trim();
  const byName = locationStateCodeByName(probe);
  if (byName) return { code: byName, byName: true };
  const upper = probe.toUpperCase();
  if (LOCATION_CODES.has(upper)) return { code: upper, byName: false };
  return null;
}
