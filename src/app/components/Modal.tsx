// The main page's dialogs: one backdrop over the whole window, the panel centred on it.
// A dialog that must be answered shakes instead of closing on Escape or a backdrop click;
// its backdrop then also moves the window, and carries the window buttons, because it
// covers the page's own title bar.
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
    return () => {
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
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
      className={`lf-fade-in lf-scroll lf-modal fixed inset-0 flex overflow-y-auto p-4 backdrop-blur-md ${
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
