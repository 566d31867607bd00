// The native capture events, handed to the capture store. The store is looked up at
// each event, so a store provided after mount still gets them. Only the native side
// sends these; the same names sent by a page are ignored.
import { useEffect } from 'react';
import { fromNative, useShellEvent } from '../../core/bridge';
import { SELECTION_EVENTS, TOGGLE_RECORDING_EVENT } from '../../core/events';
import { captureStore } from './captureSeam';

export function useCaptureEvents(): void {
  const store = () => captureStore().getState();
  useShellEvent('capture:state', (payload, record) => {
    if (fromNative(record)) store().onCaptureState(payload);
  });
  useShellEvent('transcript:chunk', (chunk, record) => {
    if (fromNative(record)) store().onTranscriptChunk(chunk);
  });
  useShellEvent('transcript:complete', (payload, record) => {
    if (!fromNative(record)) return;
    store().onTranscriptComplete(typeof payload?.text === 'string' ? payload.text : '');
  });
  useShellEvent('audio:level', (level, record) => {
    if (fromNative(record)) store().onAudioLevel(level);
  });
  useShellEvent('capture:error', (error, record) => {
    if (fromNative(record)) store().onCaptureError(error);
  });
  useShellEvent(TOGGLE_RECORDING_EVENT, (target, record) => {
    // "widget" means the widget starts the capture itself.
    if (fromNative(record) && target === 'main') void store().toggleCapture({ askOutcome: true });
  });
  useShellEvent(SELECTION_EVENTS.captured, (text, record) => {
    if (fromNative(record) && typeof text === 'string' && text !== '') void store().loadFromText(text);
  });

  useEffect(() => {
    // A capture may have outlived the previous load of this page.
    Promise.resolve()
      .then(() => captureStore().getState().reconcileCaptureState())
      .catch((err: unknown) => {
        console.error('capture state reconcile failed:', err);
      });
  }, []);
}
