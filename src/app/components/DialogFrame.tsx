// The main window's shared dialog: a header with an icon badge, title, subtitle and close
// button, then an optional toolbar, the scrolling body and an optional footer, inside the
// modal backdrop. History, My stats, the back office and feedback all use it.
import { useId, type ReactNode } from 'react';
import { Icon, type IconProps } from '../../core/Icon';
import { joinClasses } from '../../core/joinClasses';
import { Modal } from './Modal';

export type DialogWidth = 'md' | 'lg' | 'xl';

const WIDTHS: Record<DialogWidth, string> = {
  md: 'max-w-[28rem]',
  lg: 'max-w-[42rem]',
  xl: 'max-w-[56rem]',
};

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  title: string;
  subtitle?: string;
  icon?: IconProps['name'];
  width?: DialogWidth;
  toolbar?: ReactNode;
  footer?: ReactNode;
  zIndex?: number;
  children?: ReactNode;
}

export function DialogFrame({
  open,
  onClose,
  title,
  subtitle,
  icon,
  width = 'lg',
  toolbar,
  footer,
  zIndex = 40,
  children,
}: DialogFrameProps) {
  const titleId = useId();
  return (
    <Modal open={open} onClose={onClose} zIndex={zIndex} labelledBy={titleId}>
      <div
        className={joinClasses(
          'lf-dialog-panel m-auto flex max-h-full w-full flex-col overflow-hidden rounded-2xl border border-white/10 bg-slate-900 text-slate-100 shadow-2xl',
          WIDTHS[width] ?? WIDTHS.lg,
        )}
      >
        <div className="flex shrink-0 items-start gap-3 border-b border-white/[0.06] px-5 pb-4 pt-5">
          {icon ? (
            <div
              aria-hidden="true"
              className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-accent-500/15 text-accent-300 ring-1 ring-inset ring-accent-400/30"
            >
              <Icon name={icon} className="h-[18px] w-[18px]" />
            </div>
          ) : null}
          <div className="min-w-0 flex-1">
            <h2 id={titleId} className="truncate text-lg font-bold tracking-tight text-slate-50">
              {title}
            </h2>
            {subtitle ? <p className="mt-0.5 text-xs leading-relaxed text-slate-400">{subtitle}</p> : null}
          </div>
          <button
            type="button"
            title="Close"
            aria-label="Close"
            className="-mr-1 flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-slate-400 hover:bg-white/5 hover:text-slate-100"
            onClick={onClose}
          >
            <Icon name="close" className="h-4 w-4" />
          </button>
        </div>
        {toolbar ? <div className="shrink-0 border-b border-white/[0.06] px-5 py-3">{toolbar}</div> : null}
        <div className="lf-scroll min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
        {footer ? <div className="shrink-0 border-t border-white/[0.06] px-5 py-3">{footer}</div> : null}
      </div>
    </Modal>
  );
}
