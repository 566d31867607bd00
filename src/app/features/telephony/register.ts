// Puts the telephony feature into the main window: the call watch and the in-window call
// question now, the settings sections once the page has painted. None of it is on the
// first screen, so its code and the vendor's client load later.
import { useEffect } from 'react';
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';

fillFrameSlot('useRingCentralWatch', () =>
  useEffect(() => {
    let stop: (() => void) | undefined;
    let live = true;
    void import('./watch').then((m) => {
      if (live) stop = m.startRingCentralWatch();
    });
    return () => {
      live = false;
      stop?.();
    };
  }, []),
);
fillFrameSlot('CallPromptBanner', lazySurface('callBanner'));
void import('./settingsSlots');
