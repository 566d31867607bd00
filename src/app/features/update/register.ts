// Puts the update check into the main window's frame. Nothing of it is needed for the first
// screen, so its code arrives in a chunk of its own once the page has loaded: the check
// starts when that chunk is there, and the dialog's gate renders nothing until then (there
// is no offer before the check).
import { createElement, lazy, Suspense } from 'react';
import { loadOnce } from '../../../core/loadOnce';
import { afterPageLoad } from '../../../core/pageStart';
import { fillFrameSlot, provideUpdateCheck } from '../../main/frameSlots';

// One fetch for the check and the gate alike.
const loadUpdates = loadOnce(() => afterPageLoad().then(() => import('./updateGate')));
const LazyGate = lazy(() => loadUpdates().then((m) => ({ default: m.UpdateDialogGate })));

provideUpdateCheck(() => {
  let stop: (() => void) | null = null;
  let stopped = false;
  loadUpdates().then(
    (m) => {
      if (!stopped) stop = m.startUpdates();
    },
    (err: unknown) => console.error('Loading the update check failed:', err),
  );
  return () => {
    stopped = true;
    stop?.();
  };
});
fillFrameSlot('UpdateDialog', () => createElement(Suspense, { fallback: null }, createElement(LazyGate)));
