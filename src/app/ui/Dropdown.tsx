// A select control: a trigger showing the chosen option and a listbox in a Popover.
// The value rolls when it changes, the chevron turns, the chosen option's check mark
// draws itself, and the list closes shortly after a choice so the choice can be seen.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import { Icon, type IconProps } from '../../core/Icon';
import { joinClasses } from '../../core/joinClasses';
import {
  advanceSpring,
  clamp,
  createSpring,
  fixed,
  snapSpring,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from '../../core/motion';
import { kickPress, releasePress } from '../../core/pressFeedback';
import { Popover } from './Popover';
import type { PopoverAlign, PopoverWidth } from './popoverPlacement';

export interface DropdownOption<V extends string = string> {
  value: V;
  label: string;
  icon?: IconProps['name'];
  description?: string;
  disabled?: boolean;
}

export interface DropdownProps<V extends string = string> {
  value: V | null | undefined;
  options: readonly DropdownOption<V>[];
  onChange: (value: V) => void;
  ariaLabel?: string;
  size?: 'md' | 'sm';
  align?: PopoverAlign;
  menuWidth?: PopoverWidth;
  disabled?: boolean;
  placeholder?: string;
  title?: string;
  className?: string;
}

/** The list stays open this long after a choice. */
export const DROPDOWN_CLOSE_DELAY_MS = 240;
/** Length of the check mark's stroke. */
const CHECK_LENGTH = 22;
const CHECK_PATH = 'M5 12.5l4.5 4.5L19 7.5';
const SM_MIN_MENU_WIDTH = 168;
/** The value area's height when it cannot be measured. */
const FALLBACK_VALUE_HEIGHT = 40;
/** The rolling value travels this share of the value area's height. */
const ROLL_TRAVEL = 0.4;

const CHEVRON = { stiffness: 300, damping: 18 };
const ROLL = { stiffness: 340, damping: 26 };
const CHECK = { stiffness: 260, damping: 26 };

interface Slot<V> {
  value: V | null | undefined;
}

/** Index of the next enabled option from `from` in `step` direction, with wrap-around; `from` if none. */
export function nextEnabled(options: readonly { disabled?: boolean }[], from: number, step: 1 | -1): number {
  const count = options.length;
  for (let i = 1; i <= count; i += 1) {
    const index = (((from + step * i) % count) + count) % count;
    if (!options[index]?.disabled) return index;
  }
  return from;
}

function firstEnabled(options: readonly { disabled?: boolean }[]): number {
  return options.findIndex((option) => !option.disabled);
}

function lastEnabled(options: readonly { disabled?: boolean }[]): number {
  for (let i = options.length - 1; i >= 0; i -= 1) if (!options[i]?.disabled) return i;
  return -1;
}

export function Dropdown<V extends string = string>({
  value,
  options,
  onChange,
  ariaLabel,
  size = 'md',
  align = 'start',
  menuWidth = 'anchor',
  disabled = false,
  placeholder = 'Select…',
  title,
  className,
}: DropdownProps<V>) {
  const listId = useId();
  const trigger = useRef<HTMLButtonElement>(null);
  const valueArea = useRef<HTMLSpanElement>(null);
  const slotEls = useRef<Array<HTMLSpanElement | null>>([null, null]);
  const chevronEl = useRef<HTMLSpanElement>(null);
  const checkEls = useRef(new Map<number, SVGPathElement>());

  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const [slots, setSlots] = useState<[Slot<V>, Slot<V>]>(() => [{ value }, { value: undefined }]);
  const [front, setFront] = useState(0);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const selectedIndex = options.findIndex((option) => option.value === value);

  // ---- springs ----
  const springs = useRef<{
    chevron: Spring;
    roll: Spring;
    checks: Spring[];
    animation: Animation;
  } | null>(null);
  if (springs.current === null) {
    const chevron = createSpring(0, CHEVRON.stiffness, CHEVRON.damping);
    const roll = createSpring(1, ROLL.stiffness, ROLL.damping);
    const checks: Spring[] = [];
    const animation: Animation = {
      frame(dt) {
        advanceSpring(chevron, dt);
        advanceSpring(roll, dt);
        for (const check of checks) advanceSpring(check, dt);
      },
      render() {
        renderRef.current();
      },
      done() {
        return springAtRest(chevron) && springAtRest(roll) && checks.every((check) => springAtRest(check));
      },
    };
    springs.current = { chevron, roll, checks, animation };
  }
  const motion = springs.current;

  const frontRef = useRef(front);
  frontRef.current = front;
  const renderRef = useRef<() => void>(() => undefined);
  renderRef.current = () => {
    const { chevron, roll, checks } = motion;
    if (chevronEl.current) chevronEl.current.style.transform = `rotate(${fixed(180 * chevron.x, 2)}deg)`;
    const height = valueArea.current?.getBoundingClientRect().height || FALLBACK_VALUE_HEIGHT;
    const shown = clamp(roll.x, 0, 1);
    slotEls.current.forEach((slot, index) => {
      if (!slot) return;
      if (index === frontRef.current) {
        slot.style.opacity = fixed(shown, 3);
        slot.style.transform = `translateY(${fixed((1 - roll.x) * ROLL_TRAVEL * height, 2)}px)`;
      } else {
        slot.style.opacity = fixed(1 - shown, 3);
        slot.style.transform = `translateY(${fixed(-roll.x * ROLL_TRAVEL * height, 2)}px)`;
      }
    });
    checkEls.current.forEach((path, index) => {
      const check = checks[index];
      if (check) path.style.strokeDashoffset = fixed(CHECK_LENGTH * (1 - clamp(check.x, 0, 1)), 3);
    });
  };

  // One check-mark spring per option, aimed at the selected one.
  while (motion.checks.length < options.length) {
    const index = motion.checks.length;
    motion.checks.push(createSpring(index === selectedIndex ? 1 : 0, CHECK.stiffness, CHECK.damping));
  }
  // Every render: new option rows need their check drawn before the first paint.
  useLayoutEffect(() => {
    let moved = false;
    const aim = (spring: Spring, target: number) => {
      if (spring.t !== target) {
        spring.t = target;
        moved = true;
      }
    };
    motion.checks.forEach((check, index) => aim(check, index === selectedIndex ? 1 : 0));
    aim(motion.chevron, open ? 1 : 0);
    renderRef.current();
    if (moved) startAnimation(motion.animation);
  });

  // A new value rolls in from the back slot; the first render does not roll.
  const shownValue = useRef(value);
  useLayoutEffect(() => {
    if (Object.is(shownValue.current, value)) return;
    shownValue.current = value;
    const back = 1 - frontRef.current;
    setSlots((current) => {
      const next: [Slot<V>, Slot<V>] = [current[0], current[1]];
      next[back] = { value };
      return next;
    });
    setFront(back);
    frontRef.current = back;
    snapSpring(motion.roll, 0);
    motion.roll.t = 1;
    startAnimation(motion.animation);
  }, [value, motion]);

  useEffect(
    () => () => {
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
      stopAnimation(motion.animation);
      releasePress(trigger.current);
    },
    [motion],
  );

  // ---- behaviour ----
  const cancelPendingClose = () => {
    if (closeTimer.current !== null) {
      clearTimeout(closeTimer.current);
      closeTimer.current = null;
    }
  };

  const openList = () => {
    setActive(selectedIndex >= 0 ? selectedIndex : firstEnabled(options));
    setOpen(true);
  };

  // Closed from outside (a press elsewhere, Escape): a pending close must not pull the
  // focus back to the trigger afterwards.
  const close = useCallback(() => {
    if (closeTimer.current !== null) {
      clearTimeout(closeTimer.current);
      closeTimer.current = null;
    }
    setOpen(false);
  }, []);

  const choose = (index: number) => {
    const option = options[index];
    if (!option || option.disabled || closeTimer.current !== null) return;
    kickPress(trigger.current, 0.955);
    if (option.value !== value) onChange(option.value);
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      setOpen(false);
      trigger.current?.focus({ preventScroll: true });
    }, DROPDOWN_CLOSE_DELAY_MS);
  };

  const onTriggerClick = () => {
    cancelPendingClose();
    kickPress(trigger.current, 0.965);
    if (open) setOpen(false);
    else openList();
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (open || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    openList();
  };

  const onListKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp': {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setActive((current) => {
          if (current < 0) {
            const start = step === 1 ? firstEnabled(options) : lastEnabled(options);
            return start;
          }
          return nextEnabled(options, current, step);
        });
        break;
      }
      case 'Home':
      case 'End': {
        event.preventDefault();
        const target = event.key === 'Home' ? firstEnabled(options) : lastEnabled(options);
        if (target >= 0) setActive(target);
        break;
      }
      case 'Enter':
      case ' ':
        event.preventDefault();
        if (active >= 0) choose(active);
        break;
      case 'Tab':
        cancelPendingClose();
        setOpen(false);
        break;
      default:
        break;
    }
  };

  // Invisible copies of every label keep the trigger as wide as the widest one.
  const sizers = [
    ...options.map((option) => ({ key: `option:${option.value}`, icon: option.icon, label: option.label })),
    { key: 'placeholder', icon: undefined, label: placeholder },
  ];

  const optionFor = (slotValue: V | null | undefined) =>
    slotValue === undefined ? undefined : options.find((option) => option.value === slotValue);

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={joinClasses('lf-dropdown-trigger', size === 'sm' && 'is-sm', open && 'is-open', className)}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        title={title}
        disabled={disabled}
        onClick={onTriggerClick}
        onKeyDown={onTriggerKeyDown}
      >
        <span ref={valueArea} className="lf-dropdown-value">
          {sizers.map((entry) => (
            <span key={entry.key} className="lf-dropdown-sizer" aria-hidden="true">
              {entry.icon && <Icon name={entry.icon} />}
              <span>{entry.label}</span>
            </span>
          ))}
          {slots.map((slot, index) => {
            const isFront = index === front;
            const option = optionFor(slot.value);
            const placeholderShown = isFront && !option;
            return (
              <span
                key={index}
                ref={(element) => {
                  slotEls.current[index] = element;
                }}
                className={joinClasses('lf-dropdown-slot', placeholderShown && 'is-placeholder')}
                aria-hidden={isFront ? undefined : true}
              >
                {option ? (
                  <>
                    {option.icon && <Icon name={option.icon} />}
                    <span>{option.label}</span>
                  </>
                ) : placeholderShown ? (
                  <span>{placeholder}</span>
                ) : null}
              </span>
            );
          })}
        </span>
        <span ref={chevronEl} className="lf-dropdown-chevron">
          <Icon name="chevron-down" />
        </span>
      </button>
      <Popover
        open={open}
        onClose={close}
        anchorRef={trigger}
        align={align}
        width={menuWidth}
        minWidth={size === 'sm' ? SM_MIN_MENU_WIDTH : 0}
        activeIndex={active}
        role="listbox"
        id={listId}
        ariaLabel={ariaLabel}
        className="lf-dropdown-menu"
        onKeyDown={onListKeyDown}
      >
        {options.map((option, index) => {
          const selected = index === selectedIndex;
          return (
            <button
              key={option.value}
              type="button"
              role="option"
              data-spring-row=""
              aria-selected={selected}
              disabled={option.disabled}
              tabIndex={-1}
              className={joinClasses(
                'lf-dropdown-option',
                selected && 'is-selected',
                index === active && 'is-active',
              )}
              onPointerMove={() => {
                if (!option.disabled && index !== active) setActive(index);
              }}
              onClick={() => choose(index)}
            >
              {option.icon && <Icon name={option.icon} />}
              <span className="lf-dropdown-option-text">
                <span className="lf-dropdown-option-label">{option.label}</span>
                {option.description && <span className="lf-dropdown-option-desc">{option.description}</span>}
              </span>
              <svg
                viewBox="0 0 24 24"
                fill="none"
                stroke="currentColor"
                strokeWidth={2.2}
                strokeLinecap="round"
                strokeLinejoin="round"
                className="lf-dropdown-check"
                aria-hidden="true"
              >
                <path
                  ref={(element) => {
                    if (element) checkEls.current.set(index, element);
                    else checkEls.current.delete(index);
                  }}
                  d={CHECK_PATH}
                  strokeDasharray={CHECK_LENGTH}
                />
              </svg>
            </button>
          );
        })}
      </Popover>
    </>
  );
}
