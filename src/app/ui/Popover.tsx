// A floating panel next to a trigger: the account menu and the dropdown lists use it.
// It stays mounted while it animates closed, and only the topmost open popover answers
// Escape, so a dialog behind it stays open.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEventHandler,
  type ReactNode,
  type Ref,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { joinClasses } from '../../core/joinClasses';
import { PopoverMotion, type PopoverLayout } from './popoverMotion';
import type { PopoverAlign, PopoverWidth } from './popoverPlacement';

export interface PopoverProps {
  open: boolean;
  onClose: () => void;
  /** The trigger the panel is placed against and gives the focus back to. */
  anchorRef: RefObject<HTMLElement | null>;
  /** Receives the panel element. */
  panelRef?: Ref<HTMLDivElement>;
  align?: PopoverAlign;
  width?: PopoverWidth;
  minWidth?: number;
  maxHeight?: number;
  /**
   * An element below the trigger the panel must leave uncovered, such as a dialog's footer:
   * the panel stays above it as it stays inside the window.
   */
  keepClearRef?: RefObject<HTMLElement | null>;
  /** The row (data-spring-row) to highlight; −1 for none. */
  activeIndex?: number;
  className?: string;
  id?: string;
  role?: string;
  ariaLabel?: string;
  onKeyDown?: KeyboardEventHandler<HTMLDivElement>;
  children?: ReactNode;
}

// Written once at mount; from then on the animation owns these styles.
const HIDDEN_UNTIL_PLACED = { visibility: 'hidden', height: 0, opacity: 0 } as const;

// Open popovers, innermost last: Escape belongs to the last one only.
const escapeStack: symbol[] = [];

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (!ref) return;
  if (typeof ref === 'function') ref(value);
  else (ref as { current: T | null }).current = value;
}

export function Popover({
  open,
  onClose,
  anchorRef,
  panelRef,
  align = 'start',
  width = 'anchor',
  minWidth = 0,
  maxHeight = 320,
  keepClearRef,
  activeIndex = -1,
  className,
  id,
  role,
  ariaLabel,
  onKeyDown,
  children,
}: PopoverProps) {
  const [mounted, setMounted] = useState(open);
  if (open && !mounted) setMounted(true);

  const panel = useRef<HTMLDivElement | null>(null);
  const highlight = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  const layout: PopoverLayout = { anchor: anchorRef, align, width, minWidth, maxHeight, keepClear: keepClearRef };
  const motionRef = useRef<PopoverMotion | null>(null);
  if (motionRef.current === null) motionRef.current = new PopoverMotion(layout, () => setMounted(false));
  const motion = motionRef.current;
  motion.setLayout(layout);

  const attach = () => {
    if (panel.current && highlight.current && body.current) {
      motion.attach({ panel: panel.current, highlight: highlight.current, body: body.current });
      return true;
    }
    return false;
  };

  // Opening and closing.
  useLayoutEffect(() => {
    if (!mounted || !attach()) return;
    const element = panel.current as HTMLDivElement;
    element.toggleAttribute('inert', !open);
    motion.setOpen(open, activeIndex);
    // activeIndex is read here only for the first highlight; its changes have their own effect.
  }, [open, mounted]);

  // The highlight follows the active row while open.
  useLayoutEffect(() => {
    if (open && mounted && motion.open) motion.highlight(activeIndex);
  }, [activeIndex, open, mounted, motion]);

  // Content or trigger may have moved with any render.
  useLayoutEffect(() => {
    if (open && mounted && motion.open) motion.place();
  });

  // While open: outside presses close it, Escape closes it and returns the focus, and the
  // panel follows the trigger through resizing and scrolling.
  useEffect(() => {
    if (!open) return undefined;
    const token = Symbol('popover');
    escapeStack.push(token);
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!target) return;
      if (panel.current?.contains(target) || anchorRef.current?.contains(target)) return;
      onCloseRef.current();
    };
    // Capturing on window runs before any dialog's Escape listener on window or document.
    const onKeyDownCapture = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.isComposing) return;
      if (escapeStack[escapeStack.length - 1] !== token) return;
      event.stopPropagation();
      event.preventDefault();
      onCloseRef.current();
      anchorRef.current?.focus({ preventScroll: true });
    };
    const onLayoutChange = (event: Event) => {
      if (event.type === 'scroll' && event.target instanceof Node && panel.current?.contains(event.target)) return;
      motion.place();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKeyDownCapture, true);
    window.addEventListener('resize', onLayoutChange);
    document.addEventListener('scroll', onLayoutChange, true);
    return () => {
      const at = escapeStack.indexOf(token);
      if (at >= 0) escapeStack.splice(at, 1);
      document.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('keydown', onKeyDownCapture, true);
      window.removeEventListener('resize', onLayoutChange);
      document.removeEventListener('scroll', onLayoutChange, true);
    };
  }, [open, anchorRef, motion]);

  useEffect(() => () => motion.dispose(), [motion]);

  const setPanel = useCallback(
    (element: HTMLDivElement | null) => {
      panel.current = element;
      assignRef(panelRef, element);
    },
    [panelRef],
  );

  if (!mounted || typeof document === 'undefined') return null;
  return createPortal(
    <div
      ref={setPanel}
      id={id}
      role={role}
      aria-label={ariaLabel}
      aria-hidden={open ? undefined : true}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      className={joinClasses('lf-popover', !open && 'is-closing', className)}
      style={HIDDEN_UNTIL_PLACED}
    >
      <div ref={highlight} className="lf-popover-hl" aria-hidden="true" />
      <div ref={body} className="lf-popover-body">
        {children}
      </div>
    </div>,
    document.body,
  );
}
