// The capture screen's frame: the title bar, the invitation banner, and the two columns
// (capture on the left, the load's fields on the right) that scroll each by itself from
// 768 px of width. The columns' contents are the load workflow's; until they are
// provided, each column says plainly what will be there.
import type { ComponentType } from 'react';
import { Icon, type IconProps } from '../../core/Icon';
import { AppHeader } from './AppHeader';
import { FRAME_SLOTS } from './frameSlots';

function Slot({ component: Component }: { component: ComponentType | null }) {
  return Component ? <Component /> : null;
}

function EmptyColumn({ icon, title, text }: { icon: IconProps['name']; title: string; text: string }) {
  return (
    <section className="glass glass-lit flex min-h-[16rem] flex-col items-center justify-center rounded-2xl px-8 py-12 text-center md:h-full">
      <div className="mb-4 flex h-14 w-14 items-center justify-center rounded-full bg-accent-500/10 text-accent-300 ring-1 ring-inset ring-accent-400/25">
        <Icon name={icon} className="h-6 w-6" />
      </div>
      <h2 className="text-base font-semibold text-slate-100">{title}</h2>
      <p className="mt-1.5 max-w-xs text-sm leading-relaxed text-slate-400">{text}</p>
    </section>
  );
}

/** The capture column: the load workflow's CapturePanel fills FRAME_SLOTS.CaptureColumn. */
function CaptureColumnSlot() {
  const Column = FRAME_SLOTS.CaptureColumn;
  if (Column) return <Column />;
  return (
    <EmptyColumn
      icon="mic"
      title="Call capture"
      text="Recording broker calls isn't part of this version yet. Your account and settings are ready for it."
    />
  );
}

/** The fields column: SaveStatusLine, FieldsGrid and FinishedLoadCard fill FRAME_SLOTS.FieldsColumn. */
function FieldsColumnSlot() {
  const Column = FRAME_SLOTS.FieldsColumn;
  if (Column) return <Column />;
  return (
    <EmptyColumn
      icon="package"
      title="Load details"
      text="Pickup, delivery, rate and the rest of the load will show here as the call goes on."
    />
  );
}

export function CaptureLayout() {
  return (
    <div className="mx-auto w-full max-w-[1536px] px-6 pb-12 md:px-10">
      <AppHeader />
      <Slot component={FRAME_SLOTS.TeamInvitationBanner} />
      <main className="grid grid-cols-1 gap-8 md:h-[calc(100vh-7.75rem)] md:grid-cols-[1fr_1.05fr] md:gap-6 lg:gap-12">
        <div data-column="capture" className="min-h-0 md:overflow-y-auto">
          <CaptureColumnSlot />
        </div>
        <div data-column="fields" className="min-h-0 md:overflow-y-auto">
          <FieldsColumnSlot />
        </div>
      </main>
    </div>
  );
}
