// The main page's dialogs: one backdrop over the whole window, the panel centred on it.
// A dialog that must be answered shakes instead of closing on Escape or a backdrop click;
// its backdrop then also moves the window, and carries the window buttons, because it
// covers the page's own title bar.
// The backdrop dims what lies behind it but does not blur it: a window-sized blur is drawn
// again for every frame in which anything on the page changes (a caret blinking in the
// dialog, the level meters of a capture beneath), and with the software compositor that
// cost a whole core under an open dialog.
import { useEffect, useLayoutEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { dropExitGhost, exitGhost } from './exitGhost';
import { WindowControls } from './WindowControls';
import './dialogs.css';

export interface ModalProps {
  open: boolean;
  onClose?: () => void;
  closeOnBackdrop?: boolean;
  closeOnEscape?: boolean;
  /** 50 puts the modal on layer 50; anything else on layer 40. */
  zIndex?: number;
  /** The backdrop's colour class. */
  backdrop?: string;
  className?: string;
  labelledBy?: string;
  /** "alertdialog" for a question that interrupts the dispatcher. */
  role?: 'dialog' | 'alertdialog';
  /** Show the window's Close button on a backdrop that must be answered. */
  windowClose?: boolean;
  children?: ReactNode;
}

// Open modals, the most recent last: only that one holds the keyboard.
const modalStack: symbol[] = [];

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Layers that float above every dialog (pop-over lists, the notice bar) keep their own keys.
const FLOATING_LAYER = '.lf-popover, [data-lf-notice]';

function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest('[hidden], [inert], [aria-hidden="true"]'),
  );
}

/** Keeps Tab and Shift+Tab cycling among the dialog's own controls. */
function holdTab(event: KeyboardEvent, root: HTMLElement): void {
  const active = document.activeElement as HTMLElement | null;
  if (active?.closest(FLOATING_LAYER)) return;
  const items = tabbables(root);
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) {
    event.preventDefault();
    root.focus();
    return;
  }
  const inside = !!active && active !== root && root.contains(active);
  if (!inside) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** Where the focus goes when the element that opened a dialog is gone by the time it closes. */
function focusHome(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[data-focus-home]');
}

const SHAKE_FRAMES = [0, -7, 6, -4, 2, 0].map((x) => ({ transform: `translateX(${x}px)` }));

function reducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Shakes the panel (the backdrop's first child) to say "answer me first". */
export function shakePanel(backdrop: HTMLElement | null): void {
  const panel = backdrop?.firstElementChild as HTMLElement | null | undefined;
  if (!panel || reducedMotion() || typeof panel.animate !== 'function') return;
  panel.animate(SHAKE_FRAMES, { duration: 320, easing: 'cubic-bezier(0.36, 0.07, 0.19, 0.97)' });
}

export function Modal({
  open,
  onClose,
  closeOnBackdrop = true,
  closeOnEscape = true,
  zIndex = 40,
  backdrop = 'bg-slate-950/70',
  className = '',
  labelledBy,
  role = 'dialog',
  windowClose = false,
  children,
}: ModalProps) {
  const backdropRef = useRef<HTMLDivElement>(null);
  // Stable for the life of the component: names this modal's exit ghost.
  const ghostKey = useRef({});
  const stackKey = useRef(Symbol('modal'));
  const latest = useRef({ onClose, closeOnEscape });
  latest.current = { onClose, closeOnEscape };

  // Focus goes back where it was when the dialog closes. Taken while rendering the
  // opening, before a field inside the dialog takes the focus on mount.
  const focusBefore = useRef<Element | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) focusBefore.current = document.activeElement;
  wasOpen.current = open;

  useEffect(() => {
    if (!open) return undefined;
    const previous = focusBefore.current as HTMLElement | null;
    const me = stackKey.current;
    modalStack.push(me);
    // The keyboard moves into the dialog unless a field inside already took it.
    const node = backdropRef.current;
    if (node && !node.contains(document.activeElement)) node.focus({ preventScroll: true });
    return () => {
      modalStack.splice(modalStack.indexOf(me), 1);
      // Another dialog still open keeps the keyboard.
      if (modalStack.length > 0 && previous && !previous.isConnected) return;
      const target = previous && previous.isConnected && previous !== document.body ? previous : focusHome();
      if (target && typeof target.focus === 'function') target.focus();
    };
  }, [open]);

  // The exit: the node is captured while it is still ours, and copied once React let go of it.
  useLayoutEffect(() => {
    if (!open) return undefined;
    dropExitGhost(ghostKey.current);
    const node = backdropRef.current;
    const parent = node?.parentElement ?? null;
    return () => exitGhost(node, parent, { key: ghostKey.current });
  }, [open]);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Tab') {
        if (backdropRef.current && modalStack[modalStack.length - 1] === stackKey.current) holdTab(event, backdropRef.current);
        return;
      }
      if (event.key !== 'Escape') return;
      const { onClose: close, closeOnEscape: closes } = latest.current;
      if (closes && close) {
        close();
      } else {
        event.preventDefault();
        shakePanel(backdropRef.current);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);

  if (!open) return null;

  const onBackdropClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (!closeOnBackdrop) shakePanel(backdropRef.current);
    else onClose?.();
  };

  const mustAnswer = !closeOnBackdrop;
  return createPortal(
    <div
      ref={backdropRef}
      role={role}
      aria-modal="true"
      aria-labelledby={labelledBy}
      tabIndex={-1}
      className={`lf-fade-in outline-none lf-scroll lf-modal fixed inset-0 flex overflow-y-auto p-4 ${
        zIndex === 50 ? 'z-50' : 'z-40'
      } ${backdrop} ${className}`}
      onClick={onBackdropClick}
      {...(mustAnswer ? { 'data-shell-drag-region': '' } : {})}
    >
      {children}
      {mustAnswer && (
        <div className="absolute right-4 top-4">
          <WindowControls dragRegion closable={windowClose} />
        </div>
      )}
    </div>,
    document.body,
  );
}
