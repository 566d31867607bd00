// How the pages present the eighteen load fields: labels, icons, placeholders, which
// fields are required or come first, and the confidence marks the screens draw.
import type { LoadFieldKey } from '../records';

export interface FieldDef {
  readonly key: LoadFieldKey;
  readonly label: string;
  /** A name of the page icon set. */
  readonly icon: string;
  readonly placeholder: string;
}

/** In presentation order, which is not the record order. */
export const FIELD_DEFS: readonly FieldDef[] = Object.freeze([
  { key: 'driver_location', label: 'Driver Location', icon: 'truck', placeholder: 'e.g. Columbus, OH' },
  { key: 'pickup_location', label: 'Pickup Location', icon: 'map-pin', placeholder: 'e.g. Amarillo, TX' },
  { key: 'pickup_datetime', label: 'Pickup Date/Time', icon: 'calendar', placeholder: 'e.g. Tue 6/24, 8:00 AM' },
  { key: 'pickup_type', label: 'Pickup Type', icon: 'package', placeholder: 'e.g. Live load, Drop and hook' },
  { key: 'pickup_window', label: 'Pickup Window', icon: 'clock', placeholder: 'e.g. FCFS 10am-4pm' },
  { key: 'stops', label: 'Stops', icon: 'route', placeholder: 'e.g. Live unload | Joliet, IL' },
  { key: 'delivery_location', label: 'Delivery Location', icon: 'flag', placeholder: 'e.g. Tulsa, OK' },
  { key: 'delivery_datetime', label: 'Delivery Date/Time', icon: 'calendar-check', placeholder: 'e.g. Thu 6/26, 6:00 AM' },
  { key: 'delivery_type', label: 'Delivery Type', icon: 'package-check', placeholder: 'e.g. Live unload, Drop and hook' },
  { key: 'delivery_window', label: 'Delivery Window', icon: 'clock', placeholder: 'e.g. FCFS 8am-5pm' },
  { key: 'commodity', label: 'Commodity', icon: 'package', placeholder: 'e.g. Frozen chicken' },
  { key: 'equipment_type', label: 'Equipment Type', icon: 'truck', placeholder: 'e.g. Reefer, Dry Van' },
  { key: 'rate', label: 'Rate', icon: 'dollar-sign', placeholder: 'e.g. $2.80/mile ($2,100 total)' },
  { key: 'miles', label: 'Miles', icon: 'route', placeholder: 'e.g. 840' },
  { key: 'deadhead_miles', label: 'Deadhead Miles', icon: 'route', placeholder: 'e.g. 60' },
  { key: 'weight', label: 'Weight', icon: 'weight', placeholder: 'e.g. 43,000 lbs' },
  { key: 'trailer_instructions', label: 'Trailer Instructions', icon: 'list', placeholder: 'e.g. Pick empty → live load' },
  { key: 'additional_notes', label: 'Additional Notes', icon: 'sticky-note', placeholder: 'e.g. Lumpers required' },
].map((def) => Object.freeze(def as FieldDef)));

const DEFS_BY_KEY = new Map<string, FieldDef>(FIELD_DEFS.map((def) => [def.key, def]));

/** The field keys in `FIELD_DEFS` order; what a saved row is read back by. */
export const FIELD_KEYS: readonly LoadFieldKey[] = Object.freeze(FIELD_DEFS.map((def) => def.key));

/** Flagged by the screens when they are missing from a finished load. */
export const REQUIRED_FIELDS: readonly LoadFieldKey[] = Object.freeze([
  'pickup_location',
  'pickup_datetime',
  'delivery_location',
  'delivery_datetime',
  'equipment_type',
  'rate',
]);

/** The facts a dispatcher looks at first. */
export const PRIORITY_FIELDS: readonly LoadFieldKey[] = Object.freeze([
  'pickup_location',
  'delivery_location',
  'pickup_datetime',
  'delivery_datetime',
  'rate',
  'weight',
]);

/** The priority fields' definitions first, then the rest in `FIELD_DEFS` order (the widget's list). */
export const PRIORITY_FIELD_DEFS: readonly FieldDef[] = Object.freeze([
  ...PRIORITY_FIELDS.map((key) => DEFS_BY_KEY.get(key) as FieldDef),
  ...FIELD_DEFS.filter((def) => !PRIORITY_FIELDS.includes(def.key)),
]);

export function fieldDef(key: string): FieldDef | undefined {
  return DEFS_BY_KEY.get(key);
}

export function isLoadFieldKey(key: unknown): key is LoadFieldKey {
  return typeof key === 'string' && DEFS_BY_KEY.has(key);
}

/** A filled field below this confidence is marked for review. */
export const LOW_CONFIDENCE = 0.7;

export type ConfidenceTone = 'high' | 'med' | 'low';

/** Style class of a confidence badge per tone. */
export const CONFIDENCE_TONE_CLASS: Readonly<Record<ConfidenceTone, string>> = Object.freeze({
  high: 'lf-conf-high',
  med: 'lf-conf-med',
  low: 'lf-conf-low',
});

/** Badge tone: high from 0.8, medium from 0.5, low below (and for anything that is not a number). */
export function confidenceTone(confidence: unknown): ConfidenceTone {
  const value = typeof confidence === 'number' && Number.isFinite(confidence) ? confidence : 0;
  if (value >= 0.8) return 'high';
  if (value >= 0.5) return 'med';
  return 'low';
}

/** True for text with at least one character that is not white space. */
export function isNonBlank(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/**
 * Whether a field needs the dispatcher's eye: it holds a value and its confidence is
 * below `LOW_CONFIDENCE`. A missing confidence counts as 0, so a value typed into a field
 * the extraction never filled is marked too.
 */
export function isLowConfidence(value: unknown, confidence: unknown): boolean {
  if (!isNonBlank(value)) return false;
  const known = typeof confidence === 'number' && Number.isFinite(confidence) ? confidence : 0;
  return known < LOW_CONFIDENCE;
}
