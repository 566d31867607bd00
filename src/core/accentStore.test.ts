import { afterEach, beforeEach, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fakeShell';
import { DEFAULT_ACCENT } from './accent';
import { accentStore } from './accentStore';
import { STORAGE_KEYS } from './storage';

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
  accentStore.setState({ accent: DEFAULT_ACCENT });
});

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});

const accentSends = () => shell.emit.mock.calls.filter(([event]) => event === 'theme:accent');

it('applies, stores and sends a new accent once, however it is spelled', () => {
  const { setAccent } = accentStore.getState();
  setAccent('#10B981');
  setAccent('10b981');
  setAccent('  #10b981');

  expect(accentSends()).toEqual([['theme:accent', '#10b981']]);
  expect(accentStore.getState().accent).toBe('#10b981');
  expect(localStorage.getItem(STORAGE_KEYS.accent)).toBe('#10b981');
  expect(document.documentElement.style.getPropertyValue('--lf-accent-500')).toBe('16 185 129');
});

it('sends the normalised colour, and nothing when that is the current accent', () => {
  const { setAccent } = accentStore.getState();
  setAccent('#000000');
  setAccent('#000'); // normalises to the same grey
  setAccent(DEFAULT_ACCENT);
  expect(accentSends()).toEqual([
    ['theme:accent', '#838383'],
    ['theme:accent', DEFAULT_ACCENT],
  ]);
});
