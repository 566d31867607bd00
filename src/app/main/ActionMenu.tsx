// A menu of actions behind a trigger button, in a Popover: the account menu of the title
// bar. Items come in sections; the keyboard moves among the enabled ones with wrap-around.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { Icon, type IconProps } from '../../core/Icon';
import { joinClasses } from '../../core/joinClasses';
import { PRESS_SCALE } from '../../core/motion';
import { usePressKick } from '../../core/pressFeedback';
import { Popover } from '../ui/Popover';
import './frame.css';

export interface ActionMenuItem {
  id: string;
  label: string;
  hint?: string;
  icon?: IconProps['name'];
  /** "danger" tints the item and its highlight red. */
  tone?: 'danger' | (string & {});
  disabled?: boolean;
  onSelect: () => void;
}

export interface ActionMenuSection {
  id: string;
  /** A heading above the items; none for an unlabelled section. */
  label?: string;
  items: ActionMenuItem[];
}

export interface ActionMenuProps {
  sections: ActionMenuSection[];
  /** What the trigger button shows. */
  trigger: ReactNode;
  triggerLabel: string;
  triggerTitle?: string;
  triggerClassName?: string;
  /** The menu's accessible name. */
  menuLabel?: string;
  /** The tallest the menu may grow; the window's height caps it in any case. */
  maxHeight?: number;
  /** Tighter rows, for a long menu that must fit a small window. */
  compact?: boolean;
  /** Something below the trigger the menu leaves uncovered (a dialog's footer). */
  keepClearRef?: RefObject<HTMLElement | null>;
}

export const ACTION_MENU_WIDTH = 236;
export const ACTION_MENU_MAX_HEIGHT = 380;

/** The next enabled index from `from` in `step` direction, with wrap-around; `from` when none is enabled. */
export function nextEnabledItem(items: readonly { disabled?: boolean }[], from: number, step: 1 | -1): number {
  const count = items.length;
  for (let i = 1; i <= count; i += 1) {
    const index = (((from + step * i) % count) + count) % count;
    if (!items[index]?.disabled) return index;
  }
  return from;
}

function firstEnabled(items: readonly { disabled?: boolean }[]): number {
  return items.findIndex((item) => !item.disabled);
}

function lastEnabled(items: readonly { disabled?: boolean }[]): number {
  for (let i = items.length - 1; i >= 0; i -= 1) if (!items[i]?.disabled) return i;
  return -1;
}

export function ActionMenu({
  sections,
  trigger,
  triggerLabel,
  triggerTitle,
  triggerClassName,
  menuLabel = triggerLabel,
  maxHeight = ACTION_MENU_MAX_HEIGHT,
  compact = false,
  keepClearRef,
}: ActionMenuProps) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const kick = usePressKick(triggerRef);
  const menuId = useId();

  const visible = sections.filter((section) => section.items.length > 0);
  const items = visible.flatMap((section) => section.items);

  const focusItem = (index: number) => {
    if (index < 0) return;
    setActive(index);
    itemRefs.current[index]?.focus({ preventScroll: true });
  };

  // On opening the first enabled item takes the focus (after the panel took it).
  useEffect(() => {
    if (open) focusItem(firstEnabled(items));
    else setActive(-1);
    // Only the opening moves the focus; later renders leave it where the user put it.
  }, [open]);

  const close = () => setOpen(false);

  const choose = (item: ActionMenuItem) => {
    if (item.disabled) return;
    setOpen(false);
    triggerRef.current?.focus({ preventScroll: true });
    item.onSelect();
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const from = active >= 0 ? active : -1;
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        focusItem(from < 0 ? firstEnabled(items) : nextEnabledItem(items, from, 1));
        break;
      case 'ArrowUp':
        event.preventDefault();
        focusItem(from < 0 ? lastEnabled(items) : nextEnabledItem(items, from, -1));
        break;
      case 'Home':
        event.preventDefault();
        focusItem(firstEnabled(items));
        break;
      case 'End':
        event.preventDefault();
        focusItem(lastEnabled(items));
        break;
      case 'Tab':
        // The focus is leaving the menu; the menu goes with it.
        close();
        break;
      default:
        break;
    }
  };

  let index = -1;
  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        aria-label={triggerLabel}
        title={triggerTitle}
        className={triggerClassName}
        data-shell-no-drag=""
        onClick={() => {
          kick(PRESS_SCALE.normal);
          setOpen((was) => !was);
        }}
      >
        {trigger}
      </button>
      <Popover
        open={open}
        onClose={close}
        anchorRef={triggerRef}
        align="end"
        width={ACTION_MENU_WIDTH}
        maxHeight={maxHeight}
        keepClearRef={keepClearRef}
        activeIndex={active}
        id={menuId}
        role="menu"
        ariaLabel={menuLabel}
        className={joinClasses('lf-action-menu', compact && 'is-compact')}
        onKeyDown={onMenuKeyDown}
      >
        {visible.map((section, sectionIndex) => (
          <div key={section.id} role="group" aria-label={section.label} className="lf-action-menu-section">
            {sectionIndex > 0 && <div className="lf-action-menu-divider" data-spring-in="" aria-hidden="true" />}
            {section.label && (
              <div className="lf-action-menu-heading" data-spring-in="" aria-hidden="true">
                {section.label}
              </div>
            )}
            {section.items.map((item) => {
              index += 1;
              const at = index;
              return (
                <button
                  key={item.id}
                  ref={(element) => {
                    itemRefs.current[at] = element;
                  }}
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  disabled={item.disabled}
                  aria-disabled={item.disabled || undefined}
                  data-spring-row=""
                  data-tone={item.tone}
                  data-item-id={item.id}
                  className={joinClasses('lf-action-menu-item', at === active && 'is-active')}
                  onPointerMove={() => {
                    if (!item.disabled && active !== at) setActive(at);
                  }}
                  onFocus={() => {
                    if (active !== at) setActive(at);
                  }}
                  onClick={() => choose(item)}
                >
                  {item.icon && <Icon name={item.icon} className="lf-action-menu-icon" />}
                  <span className="lf-action-menu-text">
                    <span className="lf-action-menu-label">{item.label}</span>
                    {item.hint && <span className="lf-action-menu-hint">{item.hint}</span>}
                  </span>
                </button>
              );
            })}
          </div>
        ))}
      </Popover>
    </>
  );
}
