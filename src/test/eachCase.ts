import { it } from 'vitest';

/**
 * One test per row, titled by the caller. The runner's own table form reads "$2" in a
 * title as a placeholder, which garbles money amounts.
 */
export function eachCase<Row extends readonly unknown[]>(
  rows: readonly Row[],
  title: (...row: Row) => string,
  run: (...row: Row) => void,
): void {
  for (const row of rows) it(title(...row), () => run(...row));
}
