// The Organization section in a dialog of its own; leaving it goes back to the settings.
import { DialogFrame } from '../../components/DialogFrame';
import { useUiStore } from '../../stores/uiStore';
import { OrganizationSettings } from './OrganizationSettings';
import { SECONDARY_BUTTON } from './parts';

export function OrganizationDialog() {
  const open = useUiStore((s) => s.openModal === 'org');
  const back = () => useUiStore.getState().openSettings('organization');
  return (
    <DialogFrame
      open={open}
      onClose={back}
      title="Organization"
      icon="building"
      width="md"
      footer={
        <button type="button" className={SECONDARY_BUTTON} onClick={back}>
          Back to settings
        </button>
      }
    >
      <OrganizationSettings />
    </DialogFrame>
  );
}

export default OrganizationDialog;
