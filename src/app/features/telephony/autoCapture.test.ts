import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAutoCapture } from './autoCapture';
import type { CaptureControl } from './autoCapture';
import { createPopupController, RECORDING_NOTICE_MS } from './popupController';
import { readRingCentralSettings, resetRingCentralStoreForTests, useRingCentralStore } from './ringCentralStore';
import type { TelephonyCallEvent } from './telephonyEvents';
import { serverAllowed, validateRingCentralLogin } from './ringCentralSdk';
import type { RcCredentials } from './credentials';

// A capture store in miniature: start brings the capture up when the test says so.
function fakeControl() {
  let capturing = false;
  let starting = false;
  let id = 0;
  let settle: (v: 'live' | 'failed') => void = () => {};
  let outcome = new Promise<'live' | 'failed'>((resolve) => (settle = resolve));
  const control = {
    isBusy: () => capturing || starting,
    isCapturing: () => capturing,
    captureId: () => (capturing ? `cap-${id}` : null),
    start: vi.fn(async () => {
      starting = true;
      outcome = new Promise<'live' | 'failed'>((resolve) => (settle = resolve));
    }),
    stop: vi.fn(async () => {
      capturing = false;
    }),
    setCallContext: vi.fn(),
    extractWhenComplete: vi.fn(),
    waitUntilLive: () => outcome,
  } satisfies CaptureControl;
  return {
    control,
    comeUp() {
      starting = false;
      capturing = true;
      id += 1;
      settle('live');
    },
    fail() {
      starting = false;
      settle('failed');
    },
    startByHand() {
      capturing = true;
      id += 1;
    },
  };
}

const answered = (sessionId: string, deviceId: string | null = 'dev-1', extra: Partial<TelephonyCallEvent> = {}): TelephonyCallEvent => ({
  type: 'call:answered',
  sessionId,
  direction: 'Inbound',
  deviceId,
  otherNumber: '+15550001111',
  otherName: 'Acme',
  ...extra,
} as TelephonyCallEvent);
const ended = (sessionId: string): TelephonyCallEvent => ({ type: 'call:ended', sessionId });
const rc = () => useRingCentralStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetRingCentralStoreForTests();
});
afterEach(() => vi.useRealTimers());

describe('auto-capture', () => {
  it('asks once which device is this computer; yes in "always" starts at once, the call end stops with extraction', async () => {
    rc().setMode('always');
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1'));
    expect(rc().prompt).toMatchObject({ kind: 'device', deviceId: 'dev-1', label: 'Acme' });
    auto.answer(true);
    expect(readRingCentralSettings().ownDeviceId).toBe('dev-1');
    expect(f.control.start).toHaveBeenCalledTimes(1);
    expect(rc().activeSessionId).toBe('s1');
    f.comeUp();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.control.setCallContext).toHaveBeenCalledWith({ captureId: 'cap-1', sessionId: 's1', phone: '+15550001111', name: 'Acme', direction: 'inbound' });
    auto.handle(ended('s1'));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.control.extractWhenComplete).toHaveBeenCalled();
    expect(f.control.stop).toHaveBeenCalledTimes(1);
    expect(rc().activeSessionId).toBeNull();
  });

  it('in "ask" mode the capture question follows the device answer; 20 s unanswered removes it', async () => {
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1', 'dev-1', { otherName: null, otherNumber: null } as Partial<TelephonyCallEvent>));
    auto.answer(true);
    expect(rc().prompt).toMatchObject({ kind: 'capture', label: 'the caller' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(rc().prompt).toBeNull();
    expect(f.control.start).not.toHaveBeenCalled();
  });

  it('no to the device question is kept for the page; another device still asks; a foreign device is left alone', () => {
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1', 'dev-1'));
    auto.answer(false);
    auto.handle(answered('s2', 'dev-1'));
    expect(rc().prompt).toBeNull();
    auto.handle(answered('s3', 'dev-2'));
    expect(rc().prompt).toMatchObject({ kind: 'device', deviceId: 'dev-2' });
    auto.answer(true);
    auto.answer(false); // the capture question: skipped
    auto.handle(answered('s4', 'dev-9'));
    expect(rc().prompt).toBeNull();
    expect(f.control.start).not.toHaveBeenCalled();
  });

  it('a call that ends while its capture is starting is stopped with extraction once live', async () => {
    rc().setMode('always');
    rc().setOwnDeviceId('dev-1');
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1'));
    auto.handle(ended('s1'));
    expect(f.control.stop).not.toHaveBeenCalled();
    f.comeUp();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.control.extractWhenComplete).toHaveBeenCalled();
    expect(f.control.stop).toHaveBeenCalledTimes(1);
  });

  it('Stop while live stops without extraction; while starting it does nothing', async () => {
    rc().setMode('always');
    rc().setOwnDeviceId('dev-1');
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1'));
    auto.stopRecording();
    expect(f.control.stop).not.toHaveBeenCalled();
    f.comeUp();
    await vi.advanceTimersByTimeAsync(0);
    auto.stopRecording();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.control.stop).toHaveBeenCalledTimes(1);
    expect(f.control.extractWhenComplete).not.toHaveBeenCalled();
  });

  it('never stops a capture started by hand, and starts nothing while one runs', async () => {
    rc().setMode('always');
    rc().setOwnDeviceId('dev-1');
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    f.startByHand();
    auto.handle(answered('s1'));
    expect(f.control.start).not.toHaveBeenCalled();
    auto.handle(ended('s1'));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.control.stop).not.toHaveBeenCalled();
  });

  it('a capture that never comes up is given up quietly', async () => {
    rc().setMode('always');
    rc().setOwnDeviceId('dev-1');
    const f = fakeControl();
    const auto = createAutoCapture(f.control);
    auto.handle(answered('s1'));
    f.fail();
    await vi.advanceTimersByTimeAsync(0);
    expect(rc().activeSessionId).toBeNull();
    auto.handle(ended('s1'));
    expect(f.control.stop).not.toHaveBeenCalled();
  });
});

describe('the telephony settings', () => {
  it.each([
    ['{"mode":"loud","popup":"no","ownDeviceId":""}', { mode: 'ask', popup: true, ownDeviceId: null }],
    ['{"mode":"off","popup":false,"ownDeviceId":"d"}', { mode: 'off', popup: false, ownDeviceId: 'd' }],
    ['not json', { mode: 'ask', popup: true, ownDeviceId: null }],
  ])('reads %s', (stored, expected) => {
    localStorage.setItem('rozeviz.ringcentral', stored);
    expect(readRingCentralSettings()).toEqual(expected);
  });
});

describe('the popup controller', () => {
  const input = (patch: Record<string, unknown> = {}) => ({
    enabled: true,
    mode: 'always' as const,
    prompt: null,
    activeSessionId: null,
    recordingLabel: null,
    ...patch,
  });

  it('shows a question once, the recording notice for 6 s, and hides on Stop', async () => {
    const win = { show: vi.fn(async () => {}), hide: vi.fn(async () => {}) };
    const c = createPopupController(win);
    const prompt = { kind: 'device' as const, sessionId: 's1', deviceId: 'd', label: 'Acme' };
    c.update(input({ prompt }));
    c.update(input({ prompt: { ...prompt } }));
    expect(win.show).toHaveBeenCalledTimes(1);
    c.update(input({ activeSessionId: 's1', recordingLabel: 'Acme' }));
    expect(c.current()).toEqual({ kind: 'recording', label: 'Acme' });
    await vi.advanceTimersByTimeAsync(RECORDING_NOTICE_MS);
    expect(c.current()).toBeNull();
    c.update(input({ activeSessionId: 's1', recordingLabel: 'Acme' }));
    expect(c.current()).toBeNull(); // dismissed for this session
    c.update(input()); // that capture ended
    c.update(input({ activeSessionId: 's2', recordingLabel: 'Beta' }));
    expect(c.current()).toEqual({ kind: 'recording', label: 'Beta' });
    c.stopPressed();
    expect(c.current()).toBeNull();
    c.update(input({ enabled: false, prompt }));
    expect(win.hide).toHaveBeenCalledTimes(2);
  });
});

describe('checking a new login', () => {
  const creds: RcCredentials = { clientId: 'c', clientSecret: 's', jwt: ' a.b.c ', server: 'https://platform.ringcentral.com' };
  const failure = (status: number) => Object.assign(new Error(`HTTP ${status}`), { response: { status, clone: () => ({ json: async () => ({}) }) } });

  function client(probe: () => Promise<unknown>, wstoken: () => Promise<unknown> = async () => ({})) {
    const platform = {
      login: vi.fn(async () => ({})),
      auth: () => ({ data: async () => ({ owner_id: 101 }) }),
      post: vi.fn(wstoken),
      get: vi.fn(probe),
      logout: vi.fn(async () => {
        throw new Error('ignored');
      }),
    };
    return { sdk: { platform: () => platform } as never, platform };
  }

  it('a 404 from the probe passes; 403 lacks Call Control; 403 on the socket token lacks WebSocket', async () => {
    const ok = client(() => Promise.reject(failure(404)));
    expect(await validateRingCentralLogin(creds, () => ok.sdk)).toEqual({ kind: 'ok', ownerId: '101', jwtExpiresAt: null });
    expect(ok.platform.login).toHaveBeenCalledWith({ jwt: 'a.b.c' });
    expect(ok.platform.logout).toHaveBeenCalled();
    const noCc = client(() => Promise.reject(failure(403)));
    expect((await validateRingCentralLogin(creds, () => noCc.sdk)).kind).toBe('missing_call_control');
    const noWs = client(async () => ({}), () => Promise.reject(failure(403)));
    expect((await validateRingCentralLogin(creds, () => noWs.sdk)).kind).toBe('missing_websocket');
  });

  it('only https platform servers on the build list are used', async () => {
    expect(serverAllowed('https://platform.ringcentral.com')).toBe(true);
    expect(serverAllowed('https://platform.ringcentral.com/')).toBe(true);
    for (const bad of ['http://platform.ringcentral.com', 'https://evil.example.com', 'https://platform.ringcentral.com/x', 'https://u:p@platform.ringcentral.com', 'nonsense'])
      expect(serverAllowed(bad)).toBe(false);
    expect(serverAllowed('http://127.0.0.1:54350', ['http://127.0.0.1:54350'])).toBe(true);
    expect(await validateRingCentralLogin({ ...creds, server: 'https://evil.example.com' })).toEqual({ kind: 'server_refused', message: 'https://evil.example.com' });
  });
});
