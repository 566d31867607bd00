// The main window has no system frame: these are its minimise, maximise and close buttons.
import { closeMain, minimizeMain, toggleMaximizeMain } from '../../core/commands';

export interface WindowControlsProps {
  /** Set when the row sits inside a window drag region. */
  dragRegion?: boolean;
  closable?: boolean;
}

const BUTTON =
  'flex h-[30px] w-[30px] items-center justify-center rounded-md text-slate-400 transition-colors ' +
  'hover:bg-white/10 hover:text-slate-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/60';

export function WindowControls({ dragRegion = false, closable = true }: WindowControlsProps) {
  return (
    <div
      role="group"
      aria-label="Window controls"
      className="flex items-center gap-1"
      data-shell-no-drag=""
      {...(dragRegion ? { 'data-shell-drag-region': 'false' } : {})}
    >
      <button type="button" className={BUTTON} title="Minimize" aria-label="Minimize" onClick={() => void minimizeMain()}>
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M2 6h8" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
        </svg>
      </button>
      <button
        type="button"
        className={BUTTON}
        title="Maximize"
        aria-label="Maximize"
        onClick={() => void toggleMaximizeMain()}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <rect x="2.25" y="2.25" width="7.5" height="7.5" rx="1.2" fill="none" stroke="currentColor" strokeWidth="1.2" />
        </svg>
      </button>
      {closable && (
        <button
          type="button"
          className={`${BUTTON} hover:!bg-red-500/90 hover:!text-white`}
          title="Close"
          aria-label="Close"
          onClick={() => void closeMain()}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M3 3l6 6M9 3l-6 6" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
          </svg>
        </button>
      )}
    </div>
  );
}
