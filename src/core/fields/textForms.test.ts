// A number format holds its locale's data for the page's whole life: the field helpers,
// loaded by every page at start, make theirs only when a number is first written.
import { afterEach, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.restoreAllMocks();
  vi.resetModules();
});

it('makes its number format at the first number written, once, and not when loaded', async () => {
  const made = vi.spyOn(Intl, 'NumberFormat');
  vi.resetModules();
  const forms = await import('./textForms');
  await import('./index');
  expect(made).not.toHaveBeenCalled();
  expect(forms.thousandsForm(1234567.4)).toBe('1,234,567');
  expect(forms.moneyForm(-2100.5)).toBe('-$2,100.50');
  expect(forms.moneyForm(2100)).toBe('$2,100');
  expect(made).toHaveBeenCalledTimes(1);
});
