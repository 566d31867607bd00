// What the main window tells the floating widget and answers it: the current load (as a
// snapshot, a burst of changes sending one), the notice, edits made in the widget, and
// its requests to retry, mark the load copied or open the settings.
import { useEffect } from 'react';
import { emitEvent, useShellEvent, type ShellEventRecord } from '../../core/bridge';
import { fromExpectedSender, PAGE_EVENTS, type LoadSnapshot } from '../../core/events';
import type { LoadFieldKey } from '../../core/records';
import { noticePayload, useUiStore } from '../stores/uiStore';
import { captureStore, onCaptureStoreChange, type CaptureFrameState } from './captureSeam';

/** Quiet time after the last change of the load before the widget is sent a snapshot. */
export const SNAPSHOT_DELAY_MS = 120;

export function loadSnapshot(state: CaptureFrameState): LoadSnapshot {
  return {
    data: state.extractedData,
    confidence: state.confidence,
    route: state.routeAnswer,
    refining: state.refining,
    extracted: state.status === 'done' && state.extractedData !== null,
  };
}

export function sendLoadSnapshot(): Promise<void> {
  return emitEvent(PAGE_EVENTS.snapshot, loadSnapshot(captureStore().getState()));
}

function snapshotChanged(a: CaptureFrameState, b: CaptureFrameState): boolean {
  return (
    a.extractedData !== b.extractedData ||
    a.confidence !== b.confidence ||
    a.routeAnswer !== b.routeAnswer ||
    a.refining !== b.refining ||
    a.status !== b.status
  );
}

// Only the widget has any business sending the widget's events.
function fromWidget(record: ShellEventRecord): boolean {
  return fromExpectedSender(record);
}

function fieldKey(payload: unknown): string | null {
  const key = (payload as { key?: unknown } | null)?.key;
  return typeof key === 'string' && key !== '' ? key : null;
}

export function useWidgetBridge(): void {
  // 1. The load, 120 ms after the last change.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void sendLoadSnapshot();
      }, SNAPSHOT_DELAY_MS);
    };
    let unsubscribeStore = () => {};
    const follow = (store = captureStore()) => {
      unsubscribeStore();
      unsubscribeStore = store.subscribe((state, previous) => {
        if (snapshotChanged(state, previous)) schedule();
      });
    };
    follow();
    const stopFollowing = onCaptureStoreChange((store) => {
      follow(store);
      schedule();
    });
    return () => {
      stopFollowing();
      unsubscribeStore();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);

  useShellEvent(PAGE_EVENTS.request, (_payload, record) => {
    if (fromWidget(record)) void sendLoadSnapshot();
  });

  // 2. The notice, mirrored as it changes.
  useEffect(
    () =>
      useUiStore.subscribe((state, previous) => {
        if (state.notice === previous.notice) return;
        if (state.notice) void emitEvent(PAGE_EVENTS.noticeShow, noticePayload(state.notice));
        else void emitEvent(PAGE_EVENTS.noticeClear);
      }),
    [],
  );

  // 3. The widget's Retry and Copy.
  useShellEvent(PAGE_EVENTS.noticeRetry, (_payload, record) => {
    if (!fromWidget(record)) return;
    const notice = useUiStore.getState().notice;
    if (!notice?.action || notice.action.label !== 'Retry') return;
    // As when Retry is pressed here: the notice goes first, so a new one from the retry stays.
    useUiStore.getState().dismissNotice(notice.id);
    notice.action.run();
  });
  useShellEvent(PAGE_EVENTS.copied, (_payload, record) => {
    if (fromWidget(record)) void captureStore().getState().markCopied();
  });

  // 4 and 5. Fields edited in the widget.
  useShellEvent(PAGE_EVENTS.edit, (payload, record) => {
    if (!fromWidget(record)) return;
    const key = fieldKey(payload);
    if (!key) return;
    const value = typeof payload.value === 'string' ? payload.value : '';
    captureStore().getState().setFieldValue(key, value);
  });
  useShellEvent(PAGE_EVENTS.commit, (payload, record) => {
    if (!fromWidget(record)) return;
    const key = fieldKey(payload);
    if (!key) return;
    const store = captureStore();
    const before = store.getState();
    const stored = before.extractedData?.[key as LoadFieldKey];
    if (typeof payload.value === 'string' && before.extractedData && stored !== payload.value) {
      before.setFieldValue(key, payload.value);
    }
    store.getState().commitFieldValue(key);
    const committed = store.getState().extractedData?.[key as LoadFieldKey];
    if (typeof committed === 'string') void emitEvent(PAGE_EVENTS.committed, { key, value: committed });
  });

  // 6. The widget's settings button (the native side sends it on the widget's behalf).
  useShellEvent(PAGE_EVENTS.openSettings, (_payload, record) => {
    if (fromExpectedSender(record)) useUiStore.getState().openModalByName('settings');
  });
}
