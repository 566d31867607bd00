// The widget mirror: snapshots are coalesced, notices forwarded, and a field committed in
// the widget comes back normalised.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

const emitted: Array<[string, unknown]> = [];
vi.mock('../../core/bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/bridge')>()),
  emitEvent: vi.fn(async (event: string, payload?: unknown) => {
    emitted.push([event, payload]);
  }),
}));

const { useCaptureStore, resetCaptureStoreForTests } = await import('../stores/captureStore');
const { useUiStore } = await import('../stores/uiStore');
const { commitWidgetField, startWidgetMirror } = await import('./useCaptureEvents');

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  resetCaptureStoreForTests();
  emitted.length = 0;
  stop = startWidgetMirror();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

it('sends one snapshot 120 ms after the last of a burst of changes', async () => {
  useCaptureStore.setState({ status: 'listening' });
  await vi.advanceTimersByTimeAsync(100);
  useCaptureStore.setState({ confidence: { rate: 0.9 } });
  useCaptureStore.setState({ interimText: 'not watched' });
  await vi.advanceTimersByTimeAsync(119);
  expect(emitted).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(emitted).toEqual([['load:snapshot', { data: null, confidence: { rate: 0.9 }, route: null, refining: false, extracted: false }]]);
});

it('forwards the notice and its clearing', () => {
  useUiStore.getState().showNotice({ kind: 'error', id: 'extract', message: 'x', action: { label: 'Retry', run: () => {} } });
  useUiStore.getState().dismissNotice();
  expect(emitted).toEqual([
    ['notice:show', { message: 'x', kind: 'error', retryable: true }],
    ['notice:clear', undefined],
  ]);
});

it('answers a widget commit with the normalised value', () => {
  useCaptureStore.setState({ extractedData: { miles: '840', rate: '' } as never });
  commitWidgetField('rate', '2.80 per mile');
  expect(emitted).toContainEqual(['load:field-committed', { key: 'rate', value: '$2.80/mi ($2,352 total)' }]);
});
