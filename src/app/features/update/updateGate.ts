// The update feature's side of the frame, fetched right after the page starts (see
// register.ts): the store, the offer the account menu and the settings read, and the gate
// whose dialog code is fetched only when it first has something to show.
import { createElement, lazy, Suspense } from 'react';
import { useUpdateOffer } from '../../main/frameSlots';
import type { InstallChannel } from '../../../core/records';
import { useUiStore } from '../../stores/uiStore';
import { useUpdateStore } from './updateStore';

const LazyUpdateDialog = lazy(() => import('./UpdateDialog'));

export function UpdateDialogGate() {
  const wanted = useUpdateStore((s) => s.update !== null && (s.required || s.installing));
  const asked = useUiStore((s) => s.openModal === 'update');
  const offered = useUpdateStore((s) => s.update !== null);
  if (!offered || !(wanted || asked)) return null;
  return createElement(Suspense, { fallback: null }, createElement(LazyUpdateDialog));
}

// The frame's view of the offer; the channel counts once the store has read it.
useUpdateStore.subscribe((state) => {
  useUpdateOffer.setState({
    channel: state.version === null && state.channel === 'direct' ? null : (state.channel as InstallChannel),
    update: state.update ? { version: state.update.version } : null,
  });
});

/** Starts the check (at once and every 6 hours); gives the function that stops it. */
export const startUpdates = (): (() => void) => useUpdateStore.getState().start();
