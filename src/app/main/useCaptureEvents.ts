// The native capture events, handed to the capture store. The store is looked up at
// each event, so a store provided after mount still gets them.
import { useEffect } from 'react';
import { useShellEvent } from '../../core/bridge';
import { SELECTION_EVENTS, TOGGLE_RECORDING_EVENT } from '../../core/events';
import { captureStore } from './captureSeam';

export function useCaptureEvents(): void {
  useShellEvent('capture:state', (payload) => captureStore().getState().onCaptureState(payload));
  useShellEvent('transcript:chunk', (chunk) => captureStore().getState().onTranscriptChunk(chunk));
  useShellEvent('transcript:complete', (payload) => {
    const text = typeof payload?.text === 'string' ? payload.text : '';
    captureStore().getState().onTranscriptComplete(text);
  });
  useShellEvent('audio:level', (level) => captureStore().getState().onAudioLevel(level));
  useShellEvent('capture:error', (error) => captureStore().getState().onCaptureError(error));
  useShellEvent(TOGGLE_RECORDING_EVENT, (target) => {
    // "widget" means the widget starts the capture itself.
    if (target === 'main') void captureStore().getState().toggleCapture({ askOutcome: true });
  });
  useShellEvent(SELECTION_EVENTS.captured, (text) => {
    if (typeof text === 'string' && text !== '') void captureStore().getState().loadFromText(text);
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
