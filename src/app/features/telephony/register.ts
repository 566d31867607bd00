// Puts the telephony feature into the main window: the call watch once the page has
// loaded, the in-window call question, and the settings sections (sent to the settings
// page after the load). None of it is on the first screen, so its code and the vendor's client load later.
import { useEffect } from 'react';
import { afterPageLoad } from '../../../core/pageStart';
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';
import { offerSettingsSectionsFrom } from '../settings/sectionOffers';

fillFrameSlot('useRingCentralWatch', () =>
  useEffect(() => {
    let stop: (() => void) | undefined;
    let live = true;
    // The watch's code would compete with the page's own scripts and fonts.
    void afterPageLoad()
      .then(() => import('./watch'))
      .then((m) => {
        if (live) stop = m.startRingCentralWatch();
      });
    return () => {
      live = false;
      stop?.();
    };
  }, []),
);
fillFrameSlot('CallPromptBanner', lazySurface('callBanner'));
offerSettingsSectionsFrom(() => import('./settingsSlots'));
