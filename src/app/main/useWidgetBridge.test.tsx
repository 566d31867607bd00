import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeCaptureStore, emptyLoad, type FakeCaptureStore } from '../../test/fakeCaptureStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { provideCaptureStore } from './captureSeam';
import { SNAPSHOT_DELAY_MS, useWidgetBridge } from './useWidgetBridge';

function Bridge() {
  useWidgetBridge();
  return null;
}

let shell: FakeShell;
let store: FakeCaptureStore;
let restoreStore: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
  store = createFakeCaptureStore();
  restoreStore = provideCaptureStore(store);
  useUiStore.setState(initialUiData());
});
afterEach(() => {
  restoreStore();
  removeFakeShell();
  vi.useRealTimers();
});

const emitted = (event: string) => shell.emit.mock.calls.filter(([name]) => name === event).map(([, payload]) => payload);

describe('the load snapshot', () => {
  it('sends one snapshot 120 ms after the last of a burst of changes', () => {
    render(<Bridge />);
    const load = emptyLoad({ pickup_location: 'Dallas, TX' });
    act(() => {
      store.setState({ extractedData: load, status: 'listening' });
      for (let i = 0; i < 10; i += 1) {
        vi.advanceTimersByTime(10);
        store.setState({ confidence: { pickup_location: i / 10 } });
      }
    });
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS - 1);
    expect(emitted('load:snapshot')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(emitted('load:snapshot')).toEqual([
      { data: load, confidence: { pickup_location: 0.9 }, route: null, refining: false, extracted: false },
    ]);
  });

  it.each([
    ['done with a load', 'done', true, true],
    ['done without a load', 'done', false, false],
    ['listening with a load', 'listening', true, false],
  ] as const)('marks the load extracted only when the capture is done and a load exists: %s', (_what, status, withLoad, extracted) => {
    store.setState({ status, extractedData: withLoad ? emptyLoad() : null });
    render(<Bridge />);
    shell.deliver('widget:request-load', null, 'widget');
    expect(emitted('load:snapshot')).toEqual([expect.objectContaining({ extracted })]);
  });

  it('answers the widget at once, and ignores changes that the widget does not show', () => {
    render(<Bridge />);
    act(() => {
      store.setState({ toggleCapture: vi.fn() });
    });
    vi.advanceTimersByTime(1000);
    expect(emitted('load:snapshot')).toHaveLength(0);
    shell.deliver('widget:request-load', null, 'widget');
    expect(emitted('load:snapshot')).toHaveLength(1);
    // Nobody but the widget asks for it.
    shell.deliver('widget:request-load', null, 'callprompt');
    expect(emitted('load:snapshot')).toHaveLength(1);
  });

  it('follows a capture store provided after mount', () => {
    render(<Bridge />);
    const later = createFakeCaptureStore({ status: 'done', extractedData: emptyLoad({ rate: '$2,150' }) });
    const restore = provideCaptureStore(later);
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS);
    expect(emitted('load:snapshot')).toEqual([expect.objectContaining({ extracted: true })]);
    act(() => {
      later.setState({ refining: true });
    });
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS);
    expect(emitted('load:snapshot')[1]).toEqual(expect.objectContaining({ refining: true }));
    restore();
  });
});

describe('notices', () => {
  it('mirrors every change of the notice to the widget', () => {
    render(<Bridge />);
    const retry = vi.fn();
    act(() => {
      useUiStore.getState().showNotice({ kind: 'error', id: 'extract', message: 'Extraction failed.', action: { label: 'Retry', run: retry } });
    });
    act(() => {
      useUiStore.getState().showNotice({ kind: 'info', id: 'copy', message: 'Copied.' });
    });
    act(() => {
      useUiStore.getState().dismissNotice();
    });
    expect(shell.emit.mock.calls.filter(([name]) => name.startsWith('notice:'))).toEqual([
      ['notice:show', { message: 'Extraction failed.', kind: 'error', retryable: true }],
      ['notice:show', { message: 'Copied.', kind: 'info', retryable: false }],
      ['notice:clear', null],
    ]);
  });

  it("runs the notice's Retry from the widget after taking the notice down", () => {
    render(<Bridge />);
    const run = vi.fn(() => expect(useUiStore.getState().notice).toBeNull());
    act(() => {
      useUiStore.getState().showNotice({ kind: 'error', id: 'extract', message: 'Failed.', action: { label: 'Retry', run } });
    });
    act(() => shell.deliver('notice:retry', null, 'widget'));
    expect(run).toHaveBeenCalledOnce();
  });

  it.each([
    ['an action with another label', { label: 'Open Settings', run: vi.fn() }, 'widget'],
    ['a Retry asked for by another window', { label: 'Retry', run: vi.fn() }, 'callprompt'],
  ] as const)('does not run %s', (_what, action, source) => {
    render(<Bridge />);
    act(() => {
      useUiStore.getState().showNotice({ kind: 'warning', id: 'x', message: 'Heads up.', action });
    });
    act(() => shell.deliver('notice:retry', null, source));
    expect(action.run).not.toHaveBeenCalled();
    expect(useUiStore.getState().notice).not.toBeNull();
  });
});

describe('edits from the widget', () => {
  beforeEach(() => {
    store.setState({ status: 'done', extractedData: emptyLoad({ rate: '2150', weight: '42000' }) });
  });

  it('sets an edited field, with an empty value when none is given, and ignores an edit without a key', () => {
    render(<Bridge />);
    shell.deliver('widget:field-edit', { key: 'rate', value: '2200' }, 'widget');
    shell.deliver('widget:field-edit', { key: 'weight' }, 'widget');
    shell.deliver('widget:field-edit', { value: 'lost' }, 'widget');
    expect(store.getState().setFieldValue).toHaveBeenCalledTimes(2);
    expect(store.getState().extractedData).toMatchObject({ rate: '2200', weight: '' });
  });

  it('commits a value equal to the stored one and still echoes the committed value', () => {
    render(<Bridge />);
    shell.deliver('widget:field-commit', { key: 'rate', value: '2150' }, 'widget');
    expect(store.getState().setFieldValue).not.toHaveBeenCalled();
    expect(store.getState().commitFieldValue).toHaveBeenCalledWith('rate');
    expect(emitted('load:field-committed')).toEqual([{ key: 'rate', value: '2150' }]);
  });

  it('sets a changed value before committing, and echoes the canonical form', () => {
    render(<Bridge />);
    shell.deliver('widget:field-commit', { key: 'weight', value: ' 44000 ' }, 'widget');
    const { setFieldValue, commitFieldValue } = store.getState();
    expect(setFieldValue).toHaveBeenCalledWith('weight', ' 44000 ');
    expect(commitFieldValue).toHaveBeenCalledWith('weight');
    expect((setFieldValue as ReturnType<typeof vi.fn>).mock.invocationCallOrder[0]).toBeLessThan(
      (commitFieldValue as ReturnType<typeof vi.fn>).mock.invocationCallOrder[0]!,
    );
    expect(emitted('load:field-committed')).toEqual([{ key: 'weight', value: '44000' }]);
  });

  it('ignores a commit without a key, and echoes nothing when there is no load', () => {
    render(<Bridge />);
    shell.deliver('widget:field-commit', { value: '1' }, 'widget');
    expect(store.getState().commitFieldValue).not.toHaveBeenCalled();
    store.setState({ extractedData: null });
    shell.deliver('widget:field-commit', { key: 'rate', value: '9' }, 'widget');
    expect(store.getState().setFieldValue).not.toHaveBeenCalled();
    expect(store.getState().commitFieldValue).toHaveBeenCalledWith('rate');
    expect(emitted('load:field-committed')).toEqual([]);
  });

  it('refuses edits from a window other than the widget', () => {
    render(<Bridge />);
    shell.deliver('widget:field-edit', { key: 'rate', value: '1' }, 'main');
    shell.deliver('widget:field-commit', { key: 'rate', value: '1' }, 'callprompt');
    shell.deliver('widget:copied', null, 'main');
    expect(store.getState().setFieldValue).not.toHaveBeenCalled();
    expect(store.getState().commitFieldValue).not.toHaveBeenCalled();
    expect(store.getState().markCopied).not.toHaveBeenCalled();
  });
});

it("marks the load copied when the widget copied it, and opens the settings on their last section for the widget's button", () => {
  useUiStore.setState({ settingsSection: 'labs' });
  render(<Bridge />);
  shell.deliver('widget:copied', null, 'widget');
  expect(store.getState().markCopied).toHaveBeenCalledOnce();
  act(() => shell.deliver('app:open-settings', null, ''));
  expect(useUiStore.getState()).toMatchObject({ openModal: 'settings', settingsSection: 'labs' });
});
