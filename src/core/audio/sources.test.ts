import { describe, expect, it } from 'vitest';
import type { AudioDevice } from '../records';
import {
  NO_MICROPHONE_REASON,
  NO_SYSTEM_AUDIO_REASON,
  SOURCE_WARNINGS,
  captureSourceChoices,
  defaultSourceValue,
  parseSourceValue,
  readStreamingTokenAnswer,
  sourceKind,
  sourceValue,
  sourceWarning,
  tokenSourceFor,
} from './sources';

const mic = (index: number, name: string): AudioDevice => ({ id: `mic:${index}`, name, device_type: 'microphone' });
const SYSTEM: AudioDevice = { id: 'system:default', name: 'System Audio', device_type: 'system' };

describe('source values', () => {
  it.each([
    ['mic:2+system', 'mic:2', true, 'both', 'mixed'],
    ['system:default', 'system:default', false, 'system', 'system'],
    ['system:default+system', 'system:default', true, 'both', 'mixed'],
    ['mic:0', 'mic:0', false, 'mic', 'mic'],
    ['+system', '', true, 'both', 'mixed'],
    ['speaker:1', 'speaker:1', false, null, 'mic'],
    ['', '', false, null, 'mic'],
    [42, '', false, null, 'mic'],
    [null, '', false, null, 'mic'],
  ] as const)('%j splits into %j, mix %s, kind %s, token source %s', (value, deviceId, mix, kind, tokenSource) => {
    expect(parseSourceValue(value)).toEqual({ deviceId, mixSystemAudio: mix });
    expect(sourceKind(value)).toBe(kind);
    expect(tokenSourceFor(value)).toBe(tokenSource);
  });

  it('joins a device id and the mix flag', () => {
    expect(sourceValue('mic:0', true)).toBe('mic:0+system');
    expect(sourceValue('mic:0', false)).toBe('mic:0');
  });
});

describe('captureSourceChoices', () => {
  const summary = (devices: unknown, preferred: string | null = null) =>
    captureSourceChoices(devices, preferred).map(({ id, value, available, recommended, reason }) => ({
      id, value, available, recommended, reason,
    }));

  it('offers the preferred microphone mixed with system audio first', () => {
    const devices = [mic(0, 'Laptop Mic'), mic(1, 'Headset'), SYSTEM];
    const [both, mine, heard] = captureSourceChoices(devices, 'mic:1');
    expect(both).toMatchObject({ value: 'mic:1+system', available: true, recommended: true, reason: null });
    expect(both?.subtitle).toBe('Headset + everything playing on this PC');
    expect(mine).toMatchObject({ value: 'mic:1', subtitle: 'Headset', available: true, recommended: false });
    expect(heard).toMatchObject({ value: 'system:default', available: true, recommended: false });
    expect(defaultSourceValue(devices, 'mic:1')).toBe('mic:1+system');
    expect(sourceWarning(devices)).toBeNull();
  });

  it('falls back to the first microphone when the preferred one is gone', () => {
    const devices = [mic(0, 'Laptop Mic'), SYSTEM];
    expect(defaultSourceValue(devices, 'mic:7')).toBe('mic:0+system');
    expect(captureSourceChoices(devices, 'mic:7')[1]?.subtitle).toBe('Laptop Mic');
  });

  it('offers only what I hear without a microphone', () => {
    expect(summary([SYSTEM])).toEqual([
      { id: 'both', value: null, available: false, recommended: false, reason: NO_MICROPHONE_REASON },
      { id: 'mic', value: null, available: false, recommended: false, reason: NO_MICROPHONE_REASON },
      { id: 'system', value: 'system:default', available: true, recommended: true, reason: null },
    ]);
    expect(defaultSourceValue([SYSTEM], null)).toBe('system:default');
    expect(sourceWarning([SYSTEM])).toBe(SOURCE_WARNINGS.systemOnly);
  });

  it('recommends my side when there is no system audio', () => {
    const devices = [mic(3, '')];
    expect(summary(devices)).toEqual([
      { id: 'both', value: 'mic:3+system', available: false, recommended: false, reason: NO_SYSTEM_AUDIO_REASON },
      { id: 'mic', value: 'mic:3', available: true, recommended: true, reason: null },
      { id: 'system', value: null, available: false, recommended: false, reason: NO_SYSTEM_AUDIO_REASON },
    ]);
    expect(captureSourceChoices(devices, null).map((choice) => choice.subtitle)).toEqual([
      'Your microphone + everything playing on this PC',
      'Your microphone',
      'Everything playing on this PC — calls, speakers, video',
    ]);
    expect(defaultSourceValue(devices, null)).toBe('mic:3');
    expect(sourceWarning(devices)).toBe(SOURCE_WARNINGS.micOnly);
  });

  it('treats a missing or odd device list as empty', () => {
    for (const devices of [undefined, null, 'mic:0', {}, [], [null, 7, {}]]) {
      expect(captureSourceChoices(devices, null).every((choice) => !choice.available && choice.value === null)).toBe(true);
      expect(defaultSourceValue(devices, null)).toBeNull();
      expect(sourceWarning(devices)).toBe(SOURCE_WARNINGS.nothing);
    }
  });
});

describe('readStreamingTokenAnswer', () => {
  it('takes the token and capture id, and refuses an answer without a token', () => {
    expect(readStreamingTokenAnswer({ access_token: 'jwt', capture_id: 'cap-1' })).toEqual({ token: 'jwt', captureId: 'cap-1' });
    expect(readStreamingTokenAnswer({ access_token: 'jwt' })).toEqual({ token: 'jwt' });
    for (const answer of [null, 'jwt', {}, { access_token: '' }, { access_token: 5, capture_id: 'cap-1' }]) {
      expect(readStreamingTokenAnswer(answer)).toBeNull();
    }
  });
});
