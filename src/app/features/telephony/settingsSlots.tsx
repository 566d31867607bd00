// The RingCentral settings section (with the watch's state dot) and the setup guide.
import { lazy, Suspense, type ComponentType } from 'react';
import { fillSettingsSlot } from '../settings/sections';

function later(load: () => Promise<{ default: ComponentType }>): ComponentType {
  const Lazy = lazy(load);
  return function Later() {
    return (
      <Suspense fallback={null}>
        <Lazy />
      </Suspense>
    );
  };
}

fillSettingsSlot('ringcentral', {
  Content: later(() => import('./RingCentralSettingsPanel').then((m) => ({ default: m.RingCentralSettingsPanel }))),
  NavBadge: later(() => import('./RingCentralSettingsPanel').then((m) => ({ default: m.RingCentralNavBadge }))),
});
fillSettingsSlot('rcGuide', { Content: later(() => import('./RingCentralGuide').then((m) => ({ default: m.RingCentralGuide }))) });
