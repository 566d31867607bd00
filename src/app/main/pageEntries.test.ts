// Every page's entry runs before that page's load. A page's first locale-aware object (a
// number or date formatter, a collator, a locale string) makes the engine load its locale
// data, about 15 ms in a fresh page process; nothing the entries run at import needs one,
// so none may be made before the first render asks for it.
import { afterAll, afterEach, beforeAll, expect, it, vi } from 'vitest';
import { heavyTestFile } from '../../test/time';

heavyTestFile();

vi.mock('../../core/pageStart', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/pageStart')>()),
  // The render is the page's first task after its scripts; only the imports are judged.
  startPage: () => undefined,
}));

const made: string[] = [];
const restore: Array<() => void> = [];

function watch<T extends object>(owner: T, key: keyof T & string, label: string) {
  const original = owner[key] as unknown as (...args: unknown[]) => unknown;
  const counted = new Proxy(original, {
    construct: (target, args, newTarget) => (made.push(label), Reflect.construct(target, args, newTarget)),
    apply: (target, self, args) => (made.push(label), Reflect.apply(target, self, args)),
  });
  Object.defineProperty(owner, key, { configurable: true, writable: true, value: counted });
  restore.push(() => Object.defineProperty(owner, key, { configurable: true, writable: true, value: original }));
}

let state: DocumentReadyState = 'loading';
beforeAll(() => {
  // Before the load: code that waits for it stays waiting, as in the real page's start.
  Object.defineProperty(document, 'readyState', { configurable: true, get: () => state });
  for (const name of ['NumberFormat', 'DateTimeFormat', 'Collator', 'PluralRules', 'RelativeTimeFormat', 'ListFormat'] as const)
    watch(Intl, name, `Intl.${name}`);
  for (const name of ['toLocaleString', 'toLocaleDateString', 'toLocaleTimeString'] as const)
    watch(Date.prototype, name, `Date#${name}`);
  watch(Number.prototype, 'toLocaleString', 'Number#toLocaleString');
  watch(String.prototype, 'localeCompare', 'String#localeCompare');
});
afterAll(() => {
  for (const undo of restore.splice(0)) undo();
  delete (document as { readyState?: unknown }).readyState;
  state = 'complete';
});
afterEach(() => {
  document.body.innerHTML = '';
  made.length = 0;
});

it.each([
  ['main window', './main'],
  ['widget', '../widget/main'],
  ['call popup', '../callprompt/main'],
])('the %s page makes no locale-aware object while its entry runs', async (_page, entry) => {
  vi.resetModules();
  document.body.innerHTML = '<div id="root"></div>';
  await import(/* @vite-ignore */ entry);
  expect(made).toEqual([]);
});

it('a number still gets its thousands form at its first use', async () => {
  const { thousandsForm, moneyForm } = await import('../../core/fields/textForms');
  expect([thousandsForm(1234567.4), moneyForm(-2500.5), thousandsForm(12)]).toEqual(['1,234,567', '-$2,500.50', '12']);
  expect(made).toEqual(['Intl.NumberFormat']);
});
