// The account menu of the title bar: where the dispatcher switches screens, opens the
// widget, the settings and the feedback form, and learns of an update.
import { Icon } from '../../core/Icon';
import { toggleWidget } from '../../core/commands';
import { isOrgAdmin, useAccountStore } from '../stores/accountStore';
import { useUiStore } from '../stores/uiStore';
import { ActionMenu, type ActionMenuItem, type ActionMenuSection } from './ActionMenu';
import { FRAME_SLOTS, useUpdateOffer } from './frameSlots';

/** The first character of the trimmed address in upper case, "?" without one. */
export function accountInitial(email: string | null | undefined): string {
  return (email ?? '').trim().charAt(0).toUpperCase() || '?';
}

export function AccountMenu() {
  const email = useAccountStore((s) => s.user?.email ?? '');
  const membership = useAccountStore((s) => s.membership);
  const isStaff = useAccountStore((s) => s.isStaff);
  const update = useUpdateOffer((s) => s.update);
  const ui = useUiStore.getState;

  const switchTo: ActionMenuItem[] = [];
  if (isOrgAdmin(membership) && FRAME_SLOTS.AdminConsole) {
    switchTo.push({
      id: 'admin',
      label: 'Admin console',
      icon: 'users',
      hint: 'Your team, and how each dispatcher is booking',
      onSelect: () => ui().setAppMode('admin', { persist: true }),
    });
  }
  if (isStaff && FRAME_SLOTS.StaffConsole) {
    switchTo.push({
      id: 'staff',
      label: 'Staff',
      icon: 'shield',
      hint: 'Accounts, organizations, releases and feedback',
      onSelect: () => ui().openModalByName('staff'),
    });
  }

  const general: ActionMenuItem[] = [];
  if (update && FRAME_SLOTS.UpdateDialog) {
    general.push({
      id: 'update',
      label: `Update to v${update.version}`,
      icon: 'download',
      onSelect: () => ui().openModalByName('update'),
    });
  }
  if (FRAME_SLOTS.floatingWidget) {
    general.push({
      id: 'widget',
      label: 'Floating widget',
      icon: 'widget',
      hint: 'Always-on-top remote for when another app needs the screen',
      onSelect: () => void toggleWidget(),
    });
  }
  general.push({ id: 'settings', label: 'Settings', icon: 'settings', onSelect: () => ui().openModalByName('settings') });
  const openFeedback = FRAME_SLOTS.openFeedbackForm;
  if (openFeedback && FRAME_SLOTS.FeedbackDialog) {
    general.push({ id: 'feedback', label: 'Send feedback', icon: 'message-square', onSelect: () => openFeedback('menu') });
  }

  const sections: ActionMenuSection[] = [
    { id: 'switch', label: 'Switch to', items: switchTo },
    { id: 'general', items: general },
  ];

  const trimmed = email.trim();
  return (
    <ActionMenu
      sections={sections}
      triggerLabel="Account and settings"
      triggerTitle={trimmed ? `${trimmed} — account and settings` : 'Account and settings'}
      triggerClassName="lf-account-trigger"
      trigger={
        <>
          <span className="lf-account-avatar" aria-hidden="true">
            {accountInitial(email)}
            {update && <span className="lf-account-update-dot" data-testid="update-dot" />}
          </span>
          <Icon name="chevron-down" className="h-4 w-4 text-slate-400" />
        </>
      }
    />
  );
}
