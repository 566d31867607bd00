// Switches for features still being tried out, shared by the main window and the widget.
// Both pages load this module; a change in one reaches the other through the storage event.
import { create } from 'zustand';
import { STORAGE_KEYS, readJson, writeJson } from '../../core/storage';

export interface LabsSwitches {
  routeMap: boolean;
}

export interface LabsState extends LabsSwitches {
  setRouteMap(on: boolean): void;
}

/** The stored switches; anything unreadable counts as off. */
export function readLabs(): LabsSwitches {
  const stored = readJson<unknown>(STORAGE_KEYS.experiments, null);
  const routeMap =
    typeof stored === 'object' && stored !== null && (stored as { routeMap?: unknown }).routeMap === true;
  return { routeMap };
}

export const useLabsStore = create<LabsState>()((set) => ({
  ...readLabs(),
  setRouteMap(on) {
    writeJson(STORAGE_KEYS.experiments, { routeMap: on });
    set({ routeMap: on });
  },
}));

if (typeof window !== 'undefined') {
  // Fired only in the other windows of the origin, never in the one that wrote.
  window.addEventListener('storage', (event) => {
    if (event.key === STORAGE_KEYS.experiments || event.key === null) useLabsStore.setState(readLabs());
  });
}
