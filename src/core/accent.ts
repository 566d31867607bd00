// The accent colour: the one colour of the dark theme the dispatcher chooses. Any valid
// hex colour is accepted, then eased in OKLab lightness so that text and glows stay
// readable on the near-black background. The derived shades and the ink colour are
// written as channel triples ("153 95 255") into theme variables, so style rules can
// use rgb(var(--lf-accent-500) / .2) for any transparency.
import { convertOklabToRgb, convertRgbToOklab } from 'culori/fn';
import { fromWindow, emitEvent, listenEvent } from './bridge';
import { ACCENT_EVENT } from './events';
import { readString, STORAGE_KEYS, writeString } from './storage';

/** Red, green and blue, each 0..255. */
export type Channels = readonly [number, number, number];

export interface AccentPreset {
  readonly id: string;
  readonly label: string;
  readonly hex: string;
}

export const DEFAULT_ACCENT = '#995fff';

export const ACCENT_PRESETS: readonly AccentPreset[] = Object.freeze([
  { id: 'tamberly', label: 'Tamberly purple', hex: DEFAULT_ACCENT },
  { id: 'emerald', label: 'Varok green', hex: '#10b981' },
  { id: 'teal', label: 'Teal', hex: '#14b8a6' },
  { id: 'sky', label: 'Sky', hex: '#0ea5e9' },
  { id: 'indigo', label: 'Indigo', hex: '#818cf8' },
  { id: 'rose', label: 'Rose', hex: '#f43f5e' },
  { id: 'amber', label: 'Amber', hex: '#f59e0b' },
  { id: 'slate', label: 'Graphite', hex: '#94a3b8' },
]);

/** OKLab lightness bounds of an accent: darker is lost on the background, paler looks white. */
export const ACCENT_MIN_L = 0.61;
export const ACCENT_MAX_L = 0.88;

export type AccentShade = 300 | 400 | 500 | 600;

/** Lightness offset and chroma factor of each shade, from the accent (500). */
export const ACCENT_SHADES: Readonly<Record<AccentShade, { readonly dL: number; readonly kC: number }>> =
  Object.freeze({
    300: { dL: 0.149, kC: 0.873 },
    400: { dL: 0.077, kC: 1.027 },
    500: { dL: 0, kC: 1 },
    600: { dL: -0.1, kC: 0.852 },
  });

/** Text on an accent background: much darker, a little of the hue. */
export const ACCENT_INK = Object.freeze({ dL: -0.427, kC: 0.35, maxC: 0.07, minL: 0.12 });

const SHADE_ORDER: readonly AccentShade[] = [300, 400, 500, 600];

// ---- hex ---------------------------------------------------------------------------

/** Three or six hex digits, with or without one leading "#"; anything else gives null. */
export function parseHex(text: unknown): Channels | null {
  if (typeof text !== 'string') return null;
  let digits = text.trim();
  if (digits.startsWith('#')) digits = digits.slice(1);
  if (!/^(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(digits)) return null;
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  return [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16)) as unknown as Channels;
}

function channelByte(value: number): number {
  const rounded = Math.round(value);
  return Number.isFinite(rounded) ? Math.min(255, Math.max(0, rounded)) : 0;
}

/** "#" and two lower-case hex digits per channel, rounded and clamped. */
export function toHex(channels: Channels): string {
  return `#${channels.map((c) => channelByte(c).toString(16).padStart(2, '0')).join('')}`;
}

// ---- OKLCh ---------------------------------------------------------------------------

interface Oklch {
  readonly l: number;
  readonly c: number;
  /** Degrees, 0..360. */
  readonly h: number;
}

function toOklch([r, g, b]: Channels): Oklch {
  const lab = convertRgbToOklab({ r: r / 255, g: g / 255, b: b / 255 });
  return {
    l: lab.l,
    c: Math.hypot(lab.a, lab.b),
    h: ((Math.atan2(lab.b, lab.a) * 180) / Math.PI + 360) % 360,
  };
}

/** Unrounded, unclamped channels; may lie outside 0..255. */
function oklchToChannels({ l, c, h }: Oklch): Channels {
  const rad = (h * Math.PI) / 180;
  const rgb = convertOklabToRgb({ l, a: c * Math.cos(rad), b: c * Math.sin(rad) });
  return [rgb.r * 255, rgb.g * 255, rgb.b * 255];
}

// Half a step of slack on either side: what rounds into 0..255 counts as inside.
function inGamut(channels: Channels): boolean {
  return channels.every((v) => v >= -0.5 && v <= 255.5);
}

function rounded(channels: Channels): Channels {
  return channels.map(channelByte) as unknown as Channels;
}

/** The colour at this lightness and hue with as much of the chroma as sRGB can show. */
function gamutMap(colour: Oklch): Channels {
  const direct = oklchToChannels(colour);
  if (inGamut(direct)) return rounded(direct);
  let low = 0;
  let high = colour.c;
  for (let round = 0; round < 20; round += 1) {
    const mid = (low + high) / 2;
    if (inGamut(oklchToChannels({ ...colour, c: mid }))) low = mid;
    else high = mid;
  }
  // Past lightness 1 even grey is out of range; clamping gives white.
  return rounded(oklchToChannels({ ...colour, c: low }));
}

function normalizedChannels(text: unknown): Channels {
  const parsed = parseHex(text) ?? (parseHex(DEFAULT_ACCENT) as Channels);
  const colour = toOklch(parsed);
  const l = Math.min(ACCENT_MAX_L, Math.max(ACCENT_MIN_L, colour.l));
  // A colour already in range is kept exactly as chosen.
  if (l === colour.l) return parsed;
  return gamutMap({ ...colour, l });
}

/** The colour eased into the readable lightness range; invalid text gives DEFAULT_ACCENT. */
export function normalizeAccent(text: unknown): string {
  return toHex(normalizedChannels(text));
}

/** The 300, 400, 500 and 600 shades of the normalised accent, in that order. */
export function accentShades(text: unknown): Record<AccentShade, Channels> {
  const base = toOklch(normalizedChannels(text));
  const shades = {} as Record<AccentShade, Channels>;
  for (const shade of SHADE_ORDER) {
    const { dL, kC } = ACCENT_SHADES[shade];
    shades[shade] = gamutMap({ l: base.l + dL, c: base.c * kC, h: base.h });
  }
  return shades;
}

/** Text colour on an accent background. */
export function accentInk(text: unknown): Channels {
  const base = toOklch(normalizedChannels(text));
  return gamutMap({
    l: Math.max(ACCENT_INK.minL, base.l + ACCENT_INK.dL),
    c: Math.min(base.c * ACCENT_INK.kC, ACCENT_INK.maxC),
    h: base.h,
  });
}

export type AccentVariable =
  | '--lf-accent-300'
  | '--lf-accent-400'
  | '--lf-accent-500'
  | '--lf-accent-600'
  | '--lf-accent-ink';

/** The five accent theme variables, each "r g b". */
export function accentVariables(text: unknown): Record<AccentVariable, string> {
  const shades = accentShades(text);
  const join = (channels: Channels) => channels.join(' ');
  return {
    '--lf-accent-300': join(shades[300]),
    '--lf-accent-400': join(shades[400]),
    '--lf-accent-500': join(shades[500]),
    '--lf-accent-600': join(shades[600]),
    '--lf-accent-ink': join(accentInk(text)),
  };
}

/** Writes the accent variables inline on the element (the document root by default). */
export function applyAccent(
  text: unknown,
  element: HTMLElement | null | undefined = typeof document === 'undefined'
    ? null
    : document.documentElement,
): void {
  if (!element) return;
  for (const [name, value] of Object.entries(accentVariables(text))) {
    element.style.setProperty(name, value);
  }
}

// ---- storage and hand-over -----------------------------------------------------------

/** The stored accent, normalised; DEFAULT_ACCENT when none is stored or storage fails. */
export function readAccent(): string {
  return normalizeAccent(readString(STORAGE_KEYS.accent, DEFAULT_ACCENT));
}

export function storeAccent(text: string): void {
  writeString(STORAGE_KEYS.accent, text);
}

/** Every page calls this once before its first render, so the first frame has the colour. */
export function applyStoredAccent(): string {
  const accent = readAccent();
  applyAccent(accent);
  return accent;
}

export function sendAccent(text: string): Promise<void> {
  return emitEvent(ACCENT_EVENT, text);
}

/**
 * The widget and the call popup copy the main window's accent as it changes. Only the
 * main window chooses the accent; anything else sending the event, or a payload that
 * is not a colour, is ignored so that a stray message cannot reset the user's choice.
 * Resolves to the function that stops following (null outside the shell).
 */
export function followAccent(): Promise<(() => void) | null> {
  return listenEvent(ACCENT_EVENT, (payload, record) => {
    if (!fromWindow(record, 'main')) return;
    if (parseHex(payload) === null) {
      console.warn('theme:accent: ignored a payload that is not a hex colour:', payload);
      return;
    }
    const accent = normalizeAccent(payload);
    applyAccent(accent);
    storeAccent(accent);
  });
}
