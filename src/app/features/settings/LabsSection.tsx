// The Labs section: switches for features still being tried out.
import { useLabsStore } from '../../stores/labsStore';
import { SettingsCard, SettingsToggleRow } from './kit';

export function LabsSection() {
  const routeMap = useLabsStore((s) => s.routeMap);
  const setRouteMap = useLabsStore((s) => s.setRouteMap);
  return (
    <SettingsCard>
      <SettingsToggleRow
        title="Route map"
        description="Live truck route above the fields: miles, drive time and a map."
        checked={routeMap}
        onChange={setRouteMap}
      />
    </SettingsCard>
  );
}
