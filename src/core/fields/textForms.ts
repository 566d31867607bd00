// Small text and number forms shared by the normalisation rules and the load helpers.

// Made at its first use: a page's first formatter loads the engine's locale data (about
// 15 ms, and nearly 1 MiB of the C heap kept for the page's life), which the pages' start
// does not need.
let numberFormat: Intl.NumberFormat | undefined;

/**
 * Title-casing of a text written in one case: lower-cased, then every letter at the start
 * or after a blank, hyphen, apostrophe or full stop upper-cased. Mixed case is the writer's
 * own choice and is left alone.
 */
export function titleCase(text: string): string {
  const lower = text.toLowerCase();
  if (text !== lower && text !== text.toUpperCase()) return text;
  return lower.replace(/(^|[\s\-'.])(\p{Ll})/gu, (_all, before: string, letter: string) => before + letter.toUpperCase());
}

/** An entirely lower-case text gets its first character upper-cased; anything else stays. */
export function capitalizeFirst(text: string): string {
  if (text === '' || text !== text.toLowerCase()) return text;
  const first = text.codePointAt(0) as number;
  const width = first > 0xffff ? 2 : 1;
  return text.slice(0, width).toUpperCase() + text.slice(width);
}

/** A number rounded to a whole number, with a comma every three digits. */
export function thousandsForm(value: number): string {
  numberFormat ??= new Intl.NumberFormat('en-US', { maximumFractionDigits: 0, useGrouping: true });
  return numberFormat.format(Math.round(value));
}

/** "$", whole dollars in thousands form, and the cents only when they are not zero. */
export function moneyForm(amount: number): string {
  const cents = Math.round(amount * 100);
  const sign = cents < 0 ? '-' : '';
  const whole = Math.floor(Math.abs(cents) / 100);
  const rest = Math.abs(cents) % 100;
  return `${sign}$${thousandsForm(whole)}${rest === 0 ? '' : `.${String(rest).padStart(2, '0')}`}`;
}

/** A number written with digits and optional thousands commas and decimals, as a number. */
export function numberFromText(text: string): number {
  return Number(text.replace(/,/g, ''));
}
