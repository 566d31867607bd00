// Puts the update check into the main window's frame. Nothing of it is needed for the first
// screen, so its code arrives in a chunk of its own: the check starts when that has loaded,
// and the dialog's gate renders nothing until then (there is no offer before the check).
import { createElement, lazy, Suspense } from 'react';
import { fillFrameSlot, provideUpdateCheck } from '../../main/frameSlots';

const loadUpdates = () => import('./updateGate');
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
