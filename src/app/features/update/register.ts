// Puts the update check into the main window's frame: the store starts with the page, the
// account menu and the settings read its offer, and the dialog's code is fetched only
// when it first has something to show.
import { createElement, lazy, Suspense } from 'react';
import { fillFrameSlot, provideUpdateCheck, useUpdateOffer } from '../../main/frameSlots';
import type { InstallChannel } from '../../../core/records';
import { useUiStore } from '../../stores/uiStore';
import { useUpdateStore } from './updateStore';

const LazyUpdateDialog = lazy(() => import('./UpdateDialog'));

function UpdateDialogGate() {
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

provideUpdateCheck(() => useUpdateStore.getState().start());
fillFrameSlot('UpdateDialog', UpdateDialogGate);
