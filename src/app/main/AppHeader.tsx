// The capture screen's title bar. The window has no system frame, so this row is what
// the dispatcher drags it by (a double press maximises); its buttons keep their clicks.
import { useLayoutEffect, useRef, useState } from 'react';
import { CAPTURE_STATUS } from '../../core/constants';
import { Icon, type IconProps } from '../../core/Icon';
import { joinClasses } from '../../core/joinClasses';
import { WindowControls } from '../components/WindowControls';
import { useUiStore, type ModalName } from '../stores/uiStore';
import { AccountMenu } from './AccountMenu';
import { useCaptureState } from './captureSeam';
import { FRAME_SLOTS } from './frameSlots';
import './frame.css';

/** Below this header width the buttons drop their labels. */
export const HEADER_COMPACT_BELOW_PX = 780;
/** Below this one the brand drops its mark and the buttons close up, so the name and the status stay whole. */
export const HEADER_TIGHT_BELOW_PX = 520;

export function BrandStatus({ tight = false }: { tight?: boolean }) {
  const status = useCaptureState((s) => s.status);
  const badge = CAPTURE_STATUS[status] ?? CAPTURE_STATUS.idle;
  return (
    <div data-shell-drag-region="" className="flex min-w-0 items-center gap-3">
      <div
        aria-hidden="true"
        className={joinClasses(
          'h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-accent-500/15 text-accent-300 ring-1 ring-inset ring-accent-400/30',
          tight ? 'hidden' : 'flex',
        )}
      >
        <Icon name="truck" className="h-5 w-5" />
      </div>
      <div className="min-w-0">
        <div className="truncate text-[15px] font-extrabold leading-tight tracking-tight text-slate-50">RozevIZ</div>
        <div
          id="status-badge"
          role="status"
          className={joinClasses('lf-status-badge', badge.className)}
          data-status={status}
        >
          <span className="lf-status-dot" aria-hidden="true" />
          <span id="status-badge-label">{badge.label}</span>
        </div>
      </div>
    </div>
  );
}

interface HeaderButtonProps {
  label: string;
  title: string;
  icon: IconProps['name'];
  modal: ModalName;
  compact: boolean;
}

function HeaderButton({ label, title, icon, modal, compact }: HeaderButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={compact ? label : undefined}
      className={joinClasses('lf-header-button', compact && 'is-compact')}
      onClick={() => useUiStore.getState().openModalByName(modal)}
    >
      <Icon name={icon} className="h-4 w-4 shrink-0" />
      {!compact && <span>{label}</span>}
    </button>
  );
}

export function AppHeader() {
  const headerRef = useRef<HTMLElement>(null);
  const [compact, setCompact] = useState(false);
  const [tight, setTight] = useState(false);

  useLayoutEffect(() => {
    const header = headerRef.current;
    if (!header) return undefined;
    const measure = () => {
      const width = header.getBoundingClientRect().width;
      setCompact(width < HEADER_COMPACT_BELOW_PX);
      setTight(width < HEADER_TIGHT_BELOW_PX);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(header);
    return () => observer.disconnect();
  }, []);

  return (
    <header
      ref={headerRef}
      data-shell-drag-region=""
      className={joinClasses('flex shrink-0 select-none items-center justify-between py-5', tight ? 'gap-2' : 'gap-4')}
    >
      <BrandStatus tight={tight} />
      <div className={joinClasses('flex shrink-0 items-center', tight ? 'gap-1' : 'gap-2')}>
        {FRAME_SLOTS.MyStatsDialog && (
          <HeaderButton label="My stats" title="How you're running calls" icon="line-chart" modal="stats" compact={compact} />
        )}
        {FRAME_SLOTS.LoadHistoryDialog && (
          <HeaderButton label="History" title="Load history" icon="history-frame" modal="history" compact={compact} />
        )}
        <AccountMenu />
        <div className={joinClasses('border-l border-white/10', tight ? 'pl-1' : 'ml-1 pl-2')}>
          <WindowControls dragRegion />
        </div>
      </div>
    </header>
  );
}
