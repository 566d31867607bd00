// One entry of a side navigation whose highlight slides under the current entry
// (useSlidingHighlight finds it by `aria-current`): the settings and the team console.
import type { ReactNode } from 'react';
import { Icon, type IconProps } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';

export function SideNavItem(props: {
  id: string;
  label: string;
  icon: IconProps['name'];
  active: boolean;
  // Hides the label where the navigation narrows to its icons.
  labelClass: string;
  onSelect: () => void;
  // What follows the label: a count or a badge.
  children?: ReactNode;
}) {
  const { id, label, icon, active, labelClass, onSelect, children } = props;
  return (
    <li>
      <button
        type="button"
        title={label}
        aria-current={active ? 'page' : undefined}
        data-section={id}
        className={joinClasses('lf-settings-nav-item', active && 'is-active')}
        onClick={onSelect}
      >
        <span className="lf-settings-nav-icon">
          <Icon name={icon} className="h-[18px] w-[18px]" />
        </span>
        <span className={joinClasses(labelClass, 'min-w-0 flex-1 truncate text-left')}>{label}</span>
        {children}
      </button>
    </li>
  );
}
