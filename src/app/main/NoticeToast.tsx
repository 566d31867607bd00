// The one notice of the main window, at the bottom centre above every dialog. It stays
// until it is dismissed or replaced: a dispatcher on a call may not look for a while.
import { useLayoutEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { joinClasses } from '../../core/joinClasses';
import { exitGhost } from '../components/exitGhost';
import { useUiStore, type Notice } from '../stores/uiStore';

const TONE: Record<string, string> = {
  error: 'border-red-400/35 bg-red-950/90 text-red-100 shadow-red-950/40',
  info: 'border-emerald-400/35 bg-emerald-950/90 text-emerald-100 shadow-emerald-950/40',
  warning: 'border-amber-400/35 bg-amber-950/90 text-amber-100 shadow-amber-950/40',
};

const ACTION_TONE: Record<string, string> = {
  error: 'bg-red-400/15 text-red-100 hover:bg-red-400/25 ring-red-300/30',
  info: 'bg-emerald-400/15 text-emerald-100 hover:bg-emerald-400/25 ring-emerald-300/30',
  warning: 'bg-amber-400/15 text-amber-100 hover:bg-amber-400/25 ring-amber-300/30',
};

function toneOf(notice: Notice): string {
  return notice.kind === 'error' || notice.kind === 'info' ? notice.kind : 'warning';
}

export function NoticeToast() {
  const notice = useUiStore((s) => s.notice);
  const barRef = useRef<HTMLDivElement>(null);
  // A new notice gets a new element, so the one it replaces can sink away as it was.
  const generation = useRef<{ notice: Notice | null; n: number }>({ notice: null, n: 0 });
  if (generation.current.notice !== notice) generation.current = { notice, n: generation.current.n + 1 };

  // Each notice leaves by sinking away, whether dismissed or replaced.
  useLayoutEffect(() => {
    if (!notice) return undefined;
    const node = barRef.current;
    const parent = node?.parentElement ?? null;
    return () => exitGhost(node, parent, { root: 'sink' });
  }, [notice]);

  if (!notice || typeof document === 'undefined') return null;
  const tone = toneOf(notice);
  const { action } = notice;

  const choose = () => {
    // The notice goes first: the action may well show a notice of its own.
    useUiStore.getState().dismissNotice(notice.id);
    action?.run();
  };

  return createPortal(
    // The outer row only centres: the bar's own rise animation owns its transform.
    <div
      key={generation.current.n}
      ref={barRef}
      data-lf-notice=""
      className="pointer-events-none fixed inset-x-4 bottom-4 z-[70] flex justify-center"
    >
      <div
        role="alert"
        data-notice-kind={tone}
        className={joinClasses(
          'lf-notice pointer-events-auto flex max-w-[32rem] items-center gap-3 rounded-xl border py-2.5 pl-4 pr-2',
          'text-sm shadow-2xl backdrop-blur-md',
          TONE[tone],
        )}
      >
        <p className="min-w-0 flex-1 leading-snug">{notice.message}</p>
        {action && (
          <button
            type="button"
            className={joinClasses(
              'shrink-0 rounded-lg px-3 py-1.5 text-xs font-semibold ring-1 ring-inset',
              ACTION_TONE[tone],
            )}
            onClick={choose}
          >
            {action.label}
          </button>
        )}
        <button
          type="button"
          aria-label="Dismiss"
          title="Dismiss"
          className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg text-base leading-none opacity-70 hover:bg-white/10 hover:opacity-100"
          onClick={() => useUiStore.getState().dismissNotice(notice.id)}
        >
          ×
        </button>
      </div>
    </div>,
    document.body,
  );
}
