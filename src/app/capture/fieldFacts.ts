// Facts about the load fields that the capture screen shows: which are missing, how a
// missing one is announced, and how the driver message names what was not heard.
import { FIELD_DEFS, REQUIRED_FIELDS, fieldDef, isNonBlank, type FieldDef } from '../../core/fields';
import { driverMessageHoles, HOLE_TEXT, type DriverMessage } from '../../core/loads';
import type { LoadFieldKey } from '../../core/records';
import { NOT_SAVED_TEXT } from '../../core/constants';

export const FIELD_GRID_ORDER: readonly LoadFieldKey[] = Object.freeze([
  'pickup_location', 'pickup_datetime', 'pickup_type', 'pickup_window', 'stops',
  'delivery_location', 'delivery_datetime', 'delivery_type', 'delivery_window',
  'equipment_type', 'commodity', 'weight', 'rate', 'miles', 'driver_location', 'deadhead_miles',
  'trailer_instructions', 'additional_notes',
]);

/** The grid's definitions: the listed order, then any definition it does not name. */
export const FIELD_GRID_DEFS: readonly FieldDef[] = Object.freeze([
  ...FIELD_GRID_ORDER.map((key) => fieldDef(key)).filter((def): def is FieldDef => !!def),
  ...FIELD_DEFS.filter((def) => !FIELD_GRID_ORDER.includes(def.key)),
]);

export function missingRequiredFields(data: Readonly<Record<string, unknown>> | null | undefined): LoadFieldKey[] {
  if (!data) return [];
  return REQUIRED_FIELDS.filter((key) => !isNonBlank(data[key]));
}

export function sentenceCaseLabel(def: Pick<FieldDef, 'label'>): string {
  const lower = def.label.toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

export function missingPromptText(key: string): string {
  const def = fieldDef(key);
  return `${def ? sentenceCaseLabel(def) : key} not caught – add it`;
}

export function missingCountText(n: number): string {
  return `${n} key field${n === 1 ? '' : 's'} missing`;
}

export function driverMessageMissingNote(text: DriverMessage | string): string {
  const holes = driverMessageHoles(text);
  if (holes.length === 0) return '';
  return `Not heard: ${holes.join(', ')}. ${holes.length === 1 ? 'It goes' : 'They go'} to the driver as ${HOLE_TEXT}.`;
}

/** The save line for a status and the seconds since the last save. */
export function saveLineText(status: string, seconds: number): string | null {
  if (status === 'saving') return 'Saving…';
  if (status === 'error') return NOT_SAVED_TEXT;
  if (status !== 'saved') return null;
  const s = Math.round(seconds);
  if (s < 5) return 'Saved';
  if (s < 60) return `Saved ${s}s ago`;
  return `Saved ${Math.floor(s / 60 + 0.5)}m ago`;
}
