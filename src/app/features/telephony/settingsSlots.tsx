// The RingCentral settings section (with the watch's state dot) and the setup guide, offered
// to the settings page; their code arrives when the section is first shown.
import { lazy, Suspense, type ComponentType } from 'react';
import { offerSettingsSection } from '../settings/sectionOffers';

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

offerSettingsSection('ringcentral', {
  Content: later(() => import('./RingCentralSettingsPanel').then((m) => ({ default: m.RingCentralSettingsPanel }))),
  NavBadge: later(() => import('./RingCentralSettingsPanel').then((m) => ({ default: m.RingCentralNavBadge }))),
});
offerSettingsSection('rcGuide', { Content: later(() => import('./RingCentralGuide').then((m) => ({ default: m.RingCentralGuide }))) });
