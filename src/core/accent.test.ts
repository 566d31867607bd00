import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../test/fakeShell';
import {
  ACCENT_PRESETS,
  accentInk,
  accentShades,
  accentVariables,
  applyAccent,
  applyStoredAccent,
  DEFAULT_ACCENT,
  followAccent,
  normalizeAccent,
  parseHex,
  readAccent,
  toHex,
} from './accent';
import { STORAGE_KEYS } from './storage';

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});

describe('hex text', () => {
  it.each([
    ['#10b981', [16, 185, 129]],
    ['  10B981 ', [16, 185, 129]],
    ['#abc', [170, 187, 204]],
    ['FFF', [255, 255, 255]],
  ])('parses %j', (text, channels) => {
    expect(parseHex(text)).toEqual(channels);
  });

  it.each(['', '#', '##10b981', '#10b98', '#10b9811', '#ggg', '10 b981', null, 42])('refuses %j', (text) => {
    expect(parseHex(text)).toBeNull();
  });

  it('writes channels as lower-case hex, rounded and clamped', () => {
    expect(toHex([16, 185, 129])).toBe('#10b981');
    expect(toHex([-3, 255.6, 170.4])).toBe('#00ffaa');
  });
});

describe('normalisation', () => {
  it.each([
    ['#000', '#838383'],
    ['#ffffff', '#d7d7d7'],
    ['#123', '#71869b'],
    ['#10B981', '#10b981'],
    ['zzz', '#995fff'],
  ])('%s becomes %s', (text, normalised) => {
    expect(normalizeAccent(text)).toBe(normalised);
  });

  it('gives black the grey 131 131 131', () => {
    expect(parseHex(normalizeAccent('#000'))).toEqual([131, 131, 131]);
  });

  it('keeps every preset exactly as it is', () => {
    for (const preset of ACCENT_PRESETS) expect(normalizeAccent(preset.hex)).toBe(preset.hex);
    expect(ACCENT_PRESETS[0]?.hex).toBe(DEFAULT_ACCENT);
  });
});

describe('shades and ink', () => {
  it.each([
    ['#995fff', [[190, 165, 255], [171, 134, 255], [153, 95, 255], [121, 73, 204]], [26, 13, 50]],
    ['#10b981', [[114, 231, 179], [56, 211, 152], [16, 185, 129], [14, 150, 104]], [7, 46, 30]],
  ])('of %s', (hex, shades, ink) => {
    const got = accentShades(hex);
    expect([got[300], got[400], got[500], got[600]]).toEqual(shades);
    expect(accentInk(hex)).toEqual(ink);
  });

  it('turns the lightest shade of white into pure white', () => {
    expect(accentShades('#ffffff')[300]).toEqual([255, 255, 255]);
  });

  it('matches the defaults the style sheets ship, so the first frame already looks right', () => {
    const sharedCss = readFileSync(resolve(import.meta.dirname, '../styles/theme-shared.css'), 'utf8');
    for (const [name, value] of Object.entries(accentVariables(DEFAULT_ACCENT))) {
      expect(sharedCss).toContain(`${name}: ${value};`);
    }
  });
});

describe('applying and storing', () => {
  it('writes the five variables on the root element', () => {
    applyAccent('#10b981');
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--lf-accent-500')).toBe('16 185 129');
    expect(style.getPropertyValue('--lf-accent-ink')).toBe('7 46 30');
  });

  it('starts from the stored accent, normalised', () => {
    localStorage.setItem(STORAGE_KEYS.accent, '#000');
    expect(applyStoredAccent()).toBe('#838383');
    expect(document.documentElement.style.getPropertyValue('--lf-accent-500')).toBe('131 131 131');
  });

  it.each([
    ['nothing is stored', () => undefined],
    ['the stored text is not a colour', () => localStorage.setItem(STORAGE_KEYS.accent, 'purple')],
    [
      'storage fails',
      () =>
        vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        }),
    ],
  ])('falls back to the default accent when %s', (_, arrange) => {
    arrange();
    expect(readAccent()).toBe(DEFAULT_ACCENT);
  });
});

describe('following the main window', () => {
  it('applies and stores a colour only when the main window sent it', async () => {
    const shell = installFakeShell();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await followAccent();

    shell.deliver('theme:accent', '#10b981', 'widget');
    shell.deliver('theme:accent', '#10b981', '');
    expect(localStorage.getItem(STORAGE_KEYS.accent)).toBeNull();

    shell.deliver('theme:accent', '#000', 'main');
    expect(localStorage.getItem(STORAGE_KEYS.accent)).toBe('#838383');
    expect(document.documentElement.style.getPropertyValue('--lf-accent-500')).toBe('131 131 131');
  });

  it('ignores a payload that is not a colour instead of resetting the accent', async () => {
    const shell = installFakeShell();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await followAccent();
    shell.deliver('theme:accent', '#10b981', 'main');
    shell.deliver('theme:accent', { hex: '#f43f5e' }, 'main');
    shell.deliver('theme:accent', 'not a colour', 'main');
    expect(localStorage.getItem(STORAGE_KEYS.accent)).toBe('#10b981');
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it('does nothing outside the shell', async () => {
    await expect(followAccent()).resolves.toBeNull();
  });
});
