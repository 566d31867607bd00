// The capture screen's frame: the title bar, the invitation banner, and the two columns
// (capture on the left, the load's fields on the right) that scroll each by itself from
// 768 px of width. The columns' contents are the load workflow's; until they are
// provided, each column says plainly what will be there.
import { useEffect, useRef, type ComponentType } from 'react';
import { Icon } from '../../core/Icon';
import { useAccountStore } from '../stores/accountStore';
import { AppHeader } from './AppHeader';
import { captureStore } from './captureSeam';
import { FRAME_SLOTS } from './frameSlots';

function Slot({ component: Component }: { component: ComponentType | null }) {
  return Component ? <Component /> : null;
}

// The load's main fields, shown empty until the load workflow fills the column.
const LOAD_PREVIEW_FIELDS = [
  'Pickup',
  'Delivery',
  'Pickup date',
  'Delivery date',
  'Equipment',
  'Weight',
  'Commodity',
  'Rate',
  'Miles',
  'Deadhead',
];

/** The capture column: the load workflow's CapturePanel fills FRAME_SLOTS.CaptureColumn. */
function CaptureColumnSlot() {
  const Column = FRAME_SLOTS.CaptureColumn;
  if (Column) return <Column />;
  return (
    <section className="glass rounded-2xl p-6" aria-labelledby="capture-column-title">
      <div className="flex items-start gap-4">
        <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-accent-500/10 text-accent-300 ring-1 ring-inset ring-accent-400/25">
          <Icon name="mic" className="h-5 w-5" />
        </div>
        <div className="min-w-0">
          <h2 id="capture-column-title" className="text-base font-semibold text-slate-100">
            Call capture
          </h2>
          <p className="mt-1 text-sm leading-relaxed text-slate-400">
            Recording broker calls isn&apos;t part of this version yet. When it is, you start it here as the call
            begins and the load fills in while you talk.
          </p>
        </div>
      </div>
    </section>
  );
}

/** The fields column: SaveStatusLine, FieldsGrid and FinishedLoadCard fill FRAME_SLOTS.FieldsColumn. */
function FieldsColumnSlot() {
  const Column = FRAME_SLOTS.FieldsColumn;
  if (Column) return <Column />;
  return (
    <section className="glass rounded-2xl p-6" aria-labelledby="fields-column-title">
      <div className="flex items-baseline justify-between gap-4">
        <h2 id="fields-column-title" className="text-base font-semibold text-slate-100">
          Load details
        </h2>
        <span className="text-xs text-slate-400">Filled in from the call</span>
      </div>
      <dl className="mt-4 grid grid-cols-1 gap-x-6 sm:grid-cols-2">
        {LOAD_PREVIEW_FIELDS.map((label) => (
          <div key={label} className="flex items-center justify-between border-t border-white/[0.06] py-2.5">
            <dt className="text-sm text-slate-400">{label}</dt>
            <dd className="text-sm text-slate-400">—</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

/**
 * Scrolls the capture column (and, stacked, the page) back to the orb. The keyboard goes
 * there too when the control that had it went away with the old load.
 */
function backToTheOrb(column: HTMLElement | null): void {
  if (!column) return;
  for (const scroller of [column, ...Array.from(column.children)]) scroller.scrollTop = 0;
  const page = document.scrollingElement;
  if (page) page.scrollTop = 0;
  // After the screen has drawn the new load.
  window.setTimeout(() => {
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    column.querySelector<HTMLElement>('[data-focus-home]')?.focus({ preventScroll: true });
  }, 0);
}

/** A new load and a new session start where the orb is in view. */
function useOrbInViewOnNewLoad() {
  const column = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const stopLoads = captureStore().subscribe((state, previous) => {
      if (previous.extractedData !== null && state.extractedData === null) backToTheOrb(column.current);
    });
    const stopSessions = useAccountStore.subscribe((state, previous) => {
      if (state.user && state.user.id !== previous.user?.id) backToTheOrb(column.current);
    });
    return () => {
      stopLoads();
      stopSessions();
    };
  }, []);
  return column;
}

export function CaptureLayout() {
  const captureColumn = useOrbInViewOnNewLoad();
  return (
    // From 768 px the page itself does not scroll: the columns take the height the title
    // bar and the bottom margin leave, and each scrolls by itself. Stacked, the page
    // scrolls under the title bar, which keeps the window buttons and the drag area.
    <div className="mx-auto flex w-full max-w-[1536px] flex-col px-6 pb-12 md:h-full md:px-10">
      <div className="lf-title-bar sticky top-0 z-30 -mx-6 bg-[#0b0e10]/95 px-6 backdrop-blur md:static md:mx-0 md:bg-transparent md:px-0 md:backdrop-blur-none">
        <AppHeader />
      </div>
      <Slot component={FRAME_SLOTS.TeamInvitationBanner} />
      {/* Columns sized by the ratio alone, never by their contents' narrowest width: that
          width would have the page measure the whole transcript at every new word. */}
      <main className="grid grid-cols-1 gap-8 md:min-h-0 md:flex-1 md:grid-cols-[minmax(0,1fr)_minmax(0,1.05fr)] md:gap-6 lg:gap-12">
        <div ref={captureColumn} data-column="capture" className="min-h-0 md:overflow-y-auto">
          <CaptureColumnSlot />
        </div>
        <div data-column="fields" className="min-h-0 md:overflow-y-auto">
          <FieldsColumnSlot />
        </div>
      </main>
    </div>
  );
}
