// The main page's wiring of the capture store, installed once by the page root for the
// life of the page: native capture events in, and the widget's mirror out (coalesced
// snapshots, committed fields, notices) with the widget's edits back in.
import { useEffect } from 'react';
import { emitEvent, useShellEvent } from '../../core/bridge';
import type { LoadSnapshot } from '../../core/events';
import { SNAPSHOT_DELAY_MS } from './constants';
import { useCaptureStore, type CaptureState } from '../stores/captureStore';
import { noticePayload, useUiStore } from '../stores/uiStore';

export function loadSnapshot(state: CaptureState = useCaptureStore.getState()): LoadSnapshot {
  return {
    data: state.extractedData,
    confidence: state.confidence,
    route: state.routeAnswer,
    refining: state.refining,
    extracted: state.status === 'done' && state.extractedData !== null,
  };
}

/** Mirrors the store and the notice to the widget; answers the unsubscribe function. */
export function startWidgetMirror(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const unsubscribeStore = useCaptureStore.subscribe((now, before) => {
    if (
      now.extractedData === before.extractedData &&
      now.confidence === before.confidence &&
      now.routeAnswer === before.routeAnswer &&
      now.refining === before.refining &&
      now.status === before.status
    ) {
      return;
    }
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void emitEvent('load:snapshot', loadSnapshot());
    }, SNAPSHOT_DELAY_MS);
  });
  const unsubscribeNotice = useUiStore.subscribe((now, before) => {
    if (now.notice === before.notice) return;
    if (now.notice) void emitEvent('notice:show', noticePayload(now.notice));
    else void emitEvent('notice:clear');
  });
  return () => {
    if (timer) clearTimeout(timer);
    unsubscribeStore();
    unsubscribeNotice();
  };
}

/** Commits a field edited in the widget and sends the normalised text back. */
export function commitWidgetField(key: string, value: unknown): void {
  const store = useCaptureStore.getState();
  const stored = (store.extractedData as Record<string, string> | null)?.[key] ?? '';
  if (typeof value === 'string' && store.extractedData && stored !== value) store.setFieldValue(key, value);
  useCaptureStore.getState().commitFieldValue(key);
  const committed = (useCaptureStore.getState().extractedData as Record<string, string> | null)?.[key];
  if (typeof committed === 'string' && committed !== '') void emitEvent('load:field-committed', { key, value: committed });
}

export function useCaptureEvents(): void {
  const store = useCaptureStore.getState;
  useShellEvent('capture:state', (payload) => store().onCaptureState(payload));
  useShellEvent('transcript:chunk', (payload) => store().onTranscriptChunk(payload));
  useShellEvent('transcript:complete', (payload) => store().onTranscriptComplete(payload?.text ?? ''));
  useShellEvent('audio:level', (payload) => store().onAudioLevel(payload));
  useShellEvent('capture:error', (payload) => store().onCaptureError(payload));
  useShellEvent('shortcut:toggle-recording', (target) => {
    if (target === 'main') void store().toggleCapture({ askOutcome: true });
  });
  useShellEvent('selection:captured', (text) => {
    if (typeof text === 'string' && text !== '') void store().loadFromText(text);
  });
  useShellEvent('app:open-settings', () => useUiStore.getState().openModalByName('settings'));
  useShellEvent('widget:request-load', () => void emitEvent('load:snapshot', loadSnapshot()));
  useShellEvent('widget:copied', () => store().markCopied());
  useShellEvent('notice:retry', () => {
    const action = useUiStore.getState().notice?.action;
    if (action?.label === 'Retry') action.run();
  });
  useShellEvent('widget:field-edit', (edit) => {
    if (edit && typeof edit.key === 'string') store().setFieldValue(edit.key, typeof edit.value === 'string' ? edit.value : '');
  });
  useShellEvent('widget:field-commit', (edit) => {
    if (edit && typeof edit.key === 'string') commitWidgetField(edit.key, edit.value);
  });

  useEffect(() => {
    const stop = startWidgetMirror();
    store()
      .reconcileCaptureState()
      .catch((err: unknown) => console.warn('capture state reconcile failed:', err));
    void store().loadDevices();
    return stop;
  }, [store]);
}
