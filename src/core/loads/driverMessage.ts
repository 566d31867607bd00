// The driver-ready message: plain-text blocks separated by an empty line, where every fact
// the driver needs and the load lacks is a hole.
//
// The message is built as a list of segments, text and holes, and every other form is
// derived from that list. A field value that happens to contain "?{rate}?" therefore stays
// text: only the marked text form could confuse the two, and it is read back only for
// messages that arrive as text.
import { fieldText } from './parsers';

export type DriverMessageSegment =
  | { readonly kind: 'text'; readonly text: string }
  | { readonly kind: 'hole'; readonly key: string };

export interface DriverMessage {
  readonly segments: readonly DriverMessageSegment[];
}

/** What every hole becomes on the clipboard. */
export const HOLE_TEXT = 'TBD';

const HOLE_WORDS: Readonly<Record<string, string>> = {
  pickup_location: 'pickup location',
  delivery_location: 'stop location',
  equipment_type: 'equipment',
  weight: 'weight',
  commodity: 'commodity',
  rate: 'rate',
};

const NONE_LIKE = new Set(['none', 'na', 'n/a', 'no stops', 'direct', 'nil', '-', '--']);

function isNoneLike(text: string): boolean {
  return text === '' || NONE_LIKE.has(text.toLowerCase());
}

/** The marked text form of one hole. */
export function holeMarker(key: string): string {
  return `?{${key}}?`;
}

// ---------------------------------------------------------------------------------------
// Building

class SegmentList {
  readonly segments: DriverMessageSegment[] = [];

  text(text: string): this {
    if (text === '') return this;
    const last = this.segments[this.segments.length - 1];
    if (last?.kind === 'text') this.segments[this.segments.length - 1] = { kind: 'text', text: last.text + text };
    else this.segments.push({ kind: 'text', text });
    return this;
  }

  hole(key: string): this {
    this.segments.push({ kind: 'hole', key });
    return this;
  }

  /** The value as text, or the hole of the key when it is empty. */
  valueOr(value: string, key: string): this {
    return value === '' ? this.hole(key) : this.text(value);
  }
}

type Block = (list: SegmentList) => void;

interface Stop {
  action: string;
  location: string;
  when: string;
}

function stopBlock(label: string, stop: Stop, holeKey: string): Block {
  return (list) => {
    list.text(stop.action ? `${label}: ${stop.action}\n` : `${label}: `);
    list.valueOr(stop.location, holeKey);
    if (stop.when) list.text(` - ${stop.when}`);
  };
}

function lineBlock(label: string, value: string, holeKey: string): Block {
  return (list) => list.text(`${label}: `).valueOr(value, holeKey);
}

/** The stops said in the `stops` field, in order; none-like pieces and places are dropped. */
export function stopsOf(stopsText: unknown): Stop[] {
  const text = fieldText(stopsText);
  if (isNoneLike(text)) return [];
  const stops: Stop[] = [];
  for (const part of text.split(/[;\r\n]+/)) {
    const trimmed = part.trim();
    if (isNoneLike(trimmed)) continue;
    const pieces = trimmed.includes('|') ? [trimmed] : trimmed.split(/->|→/);
    for (const piece of pieces) {
      const parts = piece.split('|').map((one) => one.trim());
      const stop =
        parts.length === 1
          ? { action: '', location: parts[0] as string, when: '' }
          : { action: parts[0] as string, location: parts[1] as string, when: parts[2] ?? '' };
      if (!isNoneLike(stop.location)) stops.push(stop);
    }
  }
  return stops;
}

const WEIGHT_UNIT_AT_END = /(?<![a-z])(?:lbs?|pounds?|kg|tons?)\.?$/i;

/** A weight with its unit: one that already ends in a unit stays, any other is in pounds. */
export function weightText(weight: unknown): string {
  const text = fieldText(weight);
  if (text === '' || WEIGHT_UNIT_AT_END.test(text)) return text;
  return `${text} lbs`;
}

/** Deadhead with its unit: a text with a word beginning "mi" stays, any other gets " mi". */
export function deadheadText(deadhead: unknown): string {
  const text = fieldText(deadhead);
  if (text === '' || /(?<![a-z])mi/i.test(text)) return text;
  return `${text} mi`;
}

// Clock times, as minutes of the day, for comparing a date-time with a window.
const CLOCK_12H = /(?<![\d:])(1[0-2]|0?[1-9])(?::([0-5]\d))? {0,3}([ap])\.? ?m\b\.?/gi;
const CLOCK_24H = /(?<![\d:])(0\d|1[3-9]|2[0-3]):([0-5]\d)(?![\d:])/g;

interface ClockMatch {
  start: number;
  end: number;
  minutes: number;
}

export function clockTimesIn(text: string): ClockMatch[] {
  const found: ClockMatch[] = [];
  for (const match of text.matchAll(CLOCK_12H)) {
    const hour = (Number(match[1]) % 12) + ((match[3] as string).toLowerCase() === 'p' ? 12 : 0);
    const start = match.index as number;
    found.push({ start, end: start + match[0].length, minutes: hour * 60 + Number(match[2] ?? 0) });
  }
  for (const match of text.matchAll(CLOCK_24H)) {
    const start = match.index as number;
    const end = start + match[0].length;
    if (found.some((time) => start < time.end && end > time.start)) continue;
    found.push({ start, end, minutes: Number(match[1]) * 60 + Number(match[2]) });
  }
  return found.sort((a, b) => a.start - b.start);
}

/** Cuts a trailing "at" (or an "@" right after a letter or digit) and the blanks before it. */
function withoutTrailingAt(text: string): string {
  const trimmed = text.trimEnd();
  const lower = trimmed.toLowerCase();
  if (lower.endsWith('at') && (trimmed.length === 2 || /\s/.test(trimmed.charAt(trimmed.length - 3)))) {
    return trimmed.slice(0, -2);
  }
  if (trimmed.endsWith('@') && /[\p{L}\d]/u.test(trimmed.charAt(trimmed.length - 2))) return trimmed.slice(0, -1);
  return trimmed;
}

/**
 * One "when" from a date-time and a window, without saying the same time twice: a window
 * whose times all occur in the date-time adds only its other words.
 */
export function combineWhen(dateTime: unknown, window: unknown): string {
  const when = fieldText(dateTime);
  let span = fieldText(window);
  if (when === '' || span === '') return when || span;
  const spanTimes = clockTimesIn(span);
  const whenMinutes = new Set(clockTimesIn(when).map((time) => time.minutes));
  if (spanTimes.length > 0 && spanTimes.every((time) => whenMinutes.has(time.minutes))) {
    for (const time of [...spanTimes].reverse()) span = span.slice(0, time.start) + span.slice(time.end);
    span = withoutTrailingAt(span).replace(/\s+/g, ' ').trim();
    if (span === '') return when;
  }
  const whenLower = when.toLowerCase();
  const spanLower = span.toLowerCase();
  if (whenLower.includes(spanLower)) return when;
  if (spanLower.includes(whenLower)) return span;
  return `${when} ${span}`;
}

/** The driver message of a load (a fields record or a saved row; null counts as empty). */
export function buildDriverMessage(load: Readonly<Partial<Record<string, unknown>>> | null | undefined): DriverMessage {
  const field = (key: string): string => fieldText(load?.[key]);
  const blocks: Block[] = [];

  blocks.push(
    stopBlock(
      'Pick up',
      {
        action: field('pickup_type'),
        location: field('pickup_location'),
        when: combineWhen(field('pickup_datetime'), field('pickup_window')),
      },
      'pickup_location',
    ),
  );
  const stops = [
    ...stopsOf(load?.stops),
    {
      action: field('delivery_type'),
      location: field('delivery_location'),
      when: combineWhen(field('delivery_datetime'), field('delivery_window')),
    },
  ];
  stops.forEach((stop, index) => blocks.push(stopBlock(`Stop ${index + 1}`, stop, 'delivery_location')));

  blocks.push(lineBlock('Equipment', field('equipment_type'), 'equipment_type'));
  blocks.push(lineBlock('Weight', weightText(load?.weight), 'weight'));
  blocks.push(lineBlock('Commodity', field('commodity'), 'commodity'));
  const notes = field('additional_notes');
  if (notes) blocks.push(lineBlock('Notes', notes, 'additional_notes'));
  const deadhead = deadheadText(load?.deadhead_miles);
  if (deadhead) blocks.push(lineBlock('Deadhead', deadhead, 'deadhead_miles'));
  blocks.push(lineBlock('Rate', field('rate'), 'rate'));

  const list = new SegmentList();
  blocks.forEach((block, index) => {
    if (index > 0) list.text('\n\n');
    block(list);
  });
  return { segments: Object.freeze(list.segments) };
}

// ---------------------------------------------------------------------------------------
// Forms of a message

const HOLE_IN_TEXT = /\?\{([a-z][a-z0-9_]*)\}\?/g;

function isDriverMessage(value: unknown): value is DriverMessage {
  return typeof value === 'object' && value !== null && Array.isArray((value as DriverMessage).segments);
}

/**
 * The message as plain-text and hole pieces. A built message keeps its own segments; a
 * message that arrives as text is cut at its "?{key}?" markers.
 */
export function driverMessageSegments(message: DriverMessage | string | null | undefined): DriverMessageSegment[] {
  if (isDriverMessage(message)) return [...message.segments];
  const text = typeof message === 'string' ? message : '';
  const segments: DriverMessageSegment[] = [];
  let at = 0;
  for (const match of text.matchAll(HOLE_IN_TEXT)) {
    const start = match.index as number;
    if (start > at) segments.push({ kind: 'text', text: text.slice(at, start) });
    segments.push({ kind: 'hole', key: match[1] as string });
    at = start + match[0].length;
  }
  if (at < text.length) segments.push({ kind: 'text', text: text.slice(at) });
  return segments;
}

/** The text form, each hole written as "?{key}?". */
export function driverMessageText(message: DriverMessage | string | null | undefined): string {
  if (!isDriverMessage(message)) return typeof message === 'string' ? message : '';
  return message.segments.map((segment) => (segment.kind === 'hole' ? holeMarker(segment.key) : segment.text)).join('');
}

/** What goes on the clipboard: every hole as "TBD". */
export function driverMessageCopyText(message: DriverMessage | string | null | undefined): string {
  return driverMessageSegments(message)
    .map((segment) => (segment.kind === 'hole' ? HOLE_TEXT : segment.text))
    .join('');
}

/** The word of each missing fact, in order of first appearance, without repeats. */
export function driverMessageHoles(message: DriverMessage | string | null | undefined): string[] {
  const words: string[] = [];
  for (const segment of driverMessageSegments(message)) {
    if (segment.kind !== 'hole') continue;
    const word = HOLE_WORDS[segment.key] ?? segment.key.replace(/_/g, ' ');
    if (!words.includes(word)) words.push(word);
  }
  return words;
}
