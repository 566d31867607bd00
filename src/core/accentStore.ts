// The main window's accent: the one writer of the theme colour. Every change is applied
// to this page, stored for the next start and handed to the widget and the call popup.
import { create } from 'zustand';
import { applyAccent, normalizeAccent, readAccent, sendAccent, storeAccent } from './accent';

export interface AccentState {
  /** The current normalised accent, "#" and six lower-case hex digits. */
  accent: string;
  /** Normalises the value; does nothing when that is the current accent. */
  setAccent(value: string): void;
}

/** Use as a hook (`accentStore((s) => s.accent)`) or through `accentStore.getState()`. */
export const accentStore = create<AccentState>()((set, get) => ({
  accent: readAccent(),
  setAccent(value) {
    const accent = normalizeAccent(value);
    // Clicking the chosen swatch again must not send the other windows another event.
    if (accent === get().accent) return;
    applyAccent(accent);
    storeAccent(accent);
    void sendAccent(accent);
    set({ accent });
  },
}));
