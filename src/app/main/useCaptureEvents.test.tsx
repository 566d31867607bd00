import { render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createFakeCaptureStore, type FakeCaptureStore } from '../../test/fakeCaptureStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { provideCaptureStore } from './captureSeam';
import { useCaptureEvents } from './useCaptureEvents';

function Events() {
  useCaptureEvents();
  return null;
}

let shell: FakeShell;
let store: FakeCaptureStore;
let restoreStore: () => void;

beforeEach(() => {
  shell = installFakeShell();
  store = createFakeCaptureStore();
  restoreStore = provideCaptureStore(store);
});
afterEach(() => {
  restoreStore();
  removeFakeShell();
  vi.restoreAllMocks();
});

it.each([
  ['capture:state', { running: true, deviceId: 'mic:0', mixSystemAudio: false }, 'onCaptureState'],
  ['transcript:chunk', { text: 'pickup in Dallas', is_final: true, confidence: 0.9, timestamp: 1 }, 'onTranscriptChunk'],
  ['audio:level', { source: 'mic', bars: [0.1, 0.4] }, 'onAudioLevel'],
  ['capture:error', 'transcription stream closed mid-capture', 'onCaptureError'],
] as const)('hands %s to the capture store', (event, payload, operation) => {
  render(<Events />);
  shell.deliver(event, payload);
  expect(store.getState()[operation]).toHaveBeenCalledExactlyOnceWith(payload);
});

it('ignores the same names sent by a page', () => {
  render(<Events />);
  shell.deliver('capture:state', { running: false }, 'widget');
  shell.deliver('shortcut:toggle-recording', 'main', 'callprompt');
  shell.deliver('selection:captured', 'Dallas to Atlanta', 'main');
  const state = store.getState();
  expect(state.onCaptureState).not.toHaveBeenCalled();
  expect(state.toggleCapture).not.toHaveBeenCalled();
  expect(state.loadFromText).not.toHaveBeenCalled();
});

it.each([
  [{ text: 'Deliver Friday at 8.' }, 'Deliver Friday at 8.'],
  [{}, ''],
  [null, ''],
])('gives the complete transcript of %j as %j', (payload, text) => {
  render(<Events />);
  shell.deliver('transcript:complete', payload);
  expect(store.getState().onTranscriptComplete).toHaveBeenCalledExactlyOnceWith(text);
});

it('toggles the capture for the shortcut only when it is meant for the main window', () => {
  render(<Events />);
  shell.deliver('shortcut:toggle-recording', 'widget');
  expect(store.getState().toggleCapture).not.toHaveBeenCalled();
  shell.deliver('shortcut:toggle-recording', 'main');
  expect(store.getState().toggleCapture).toHaveBeenCalledExactlyOnceWith({ askOutcome: true });
});

it('reads a load from a captured selection, but not from an empty one', () => {
  render(<Events />);
  shell.deliver('selection:captured', '');
  shell.deliver('selection:captured', 42);
  expect(store.getState().loadFromText).not.toHaveBeenCalled();
  shell.deliver('selection:captured', 'Dallas to Atlanta, 42k lbs, $2,150');
  expect(store.getState().loadFromText).toHaveBeenCalledExactlyOnceWith('Dallas to Atlanta, 42k lbs, $2,150');
});

it('reconciles the capture state once at mount; a failure is only written to the console', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const failure = new Error('bridge down');
  store.setState({ reconcileCaptureState: vi.fn(async () => Promise.reject(failure)) });
  const { rerender } = render(<Events />);
  rerender(<Events />);
  await vi.waitFor(() => expect(error).toHaveBeenCalledWith('capture state reconcile failed:', failure));
  expect(store.getState().reconcileCaptureState).toHaveBeenCalledOnce();
});
