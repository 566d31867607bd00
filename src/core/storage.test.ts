import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from './buildSettings';
import {
  backendSessionKey,
  readJson,
  readString,
  removeKey,
  STORAGE_KEYS,
  writeJson,
  writeString,
} from './storage';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

const isPosition = (v: unknown): v is { x: number; y: number } =>
  typeof v === 'object' && v !== null && typeof (v as { x: unknown }).x === 'number' && typeof (v as { y: unknown }).y === 'number';

describe('guarded storage', () => {
  it('round-trips text and JSON', () => {
    expect(writeString(STORAGE_KEYS.accent, '#10b981')).toBe(true);
    expect(readString(STORAGE_KEYS.accent, '#995fff')).toBe('#10b981');
    expect(writeJson(STORAGE_KEYS.widgetPosition, { x: 10, y: -4 })).toBe(true);
    expect(readJson(STORAGE_KEYS.widgetPosition, null, isPosition)).toEqual({ x: 10, y: -4 });
    expect(removeKey(STORAGE_KEYS.widgetPosition)).toBe(true);
    expect(readJson(STORAGE_KEYS.widgetPosition, 'none')).toBe('none');
  });

  it('keeps the defaults when every storage call throws', () => {
    localStorage.setItem(STORAGE_KEYS.accent, '#10b981');
    const denied = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(denied);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(denied);
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(denied);

    expect(readString(STORAGE_KEYS.accent, '#995fff')).toBe('#995fff');
    expect(readString(STORAGE_KEYS.accent)).toBeNull();
    expect(readJson(STORAGE_KEYS.experiments, { routeMap: false })).toEqual({ routeMap: false });
    expect(writeString(STORAGE_KEYS.accent, '#000000')).toBe(false);
    expect(writeJson(STORAGE_KEYS.experiments, { routeMap: true })).toBe(false);
    expect(removeKey(STORAGE_KEYS.accent)).toBe(false);
  });

  it('keeps the defaults when the storage itself cannot be reached', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('Access is denied for this document.', 'SecurityError');
    });
    expect(readString(STORAGE_KEYS.appMode, 'capture')).toBe('capture');
    expect(writeString(STORAGE_KEYS.appMode, 'admin')).toBe(false);
    expect(removeKey(STORAGE_KEYS.appMode)).toBe(false);
  });

  it.each([
    ['text that is not JSON', '{"x": 1,'],
    ['a value of the wrong shape', '{"x": "1", "y": 2}'],
    ['JSON null', 'null'],
  ])('gives the default for %s', (_case, stored) => {
    localStorage.setItem(STORAGE_KEYS.widgetPosition, stored);
    expect(readJson(STORAGE_KEYS.widgetPosition, { x: 0, y: 0 }, isPosition)).toEqual({ x: 0, y: 0 });
  });

  it('refuses a value JSON cannot write, without throwing', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeJson(STORAGE_KEYS.experiments, cyclic)).toBe(false);
    expect(writeJson(STORAGE_KEYS.experiments, undefined)).toBe(false);
    expect(localStorage.getItem(STORAGE_KEYS.experiments)).toBeNull();
  });
});

describe('the backend session key', () => {
  it.each([
    ['https://api.rozeviz.app', 'sb-api-auth-token'],
    ['https://abcdefgh.example.co/', 'sb-abcdefgh-auth-token'],
    ['http://127.0.0.1:54321', 'sb-127-auth-token'],
    ['http://localhost:54321', 'sb-localhost-auth-token'],
  ])('%s gives %s', (base, key) => {
    expect(backendSessionKey(base)).toBe(key);
  });

  it('follows the build settings', () => {
    expect(STORAGE_KEYS.backendSession).toBe(backendSessionKey(buildSettings.backendBaseUrl));
  });
});
