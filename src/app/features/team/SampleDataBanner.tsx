// Says plainly, while sample mode is on, that nothing in the console is real.
import { useAccountStore } from '../../stores/accountStore';
import { sampleSummary } from './sampleOrg';
import { SECONDARY_BUTTON } from './parts';

export function SampleDataBanner() {
  const summary = sampleSummary();
  return (
    <div
      role="status"
      data-sample-banner=""
      className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-amber-400/25 bg-amber-500/10 px-4 py-3 text-sm text-amber-100"
    >
      <p className="min-w-0 flex-1">
        {summary.loads.toLocaleString()} invented loads from {summary.members} dispatchers over {summary.days} days. Nothing
        here is real, and none of it is saved.
      </p>
      <button type="button" className={SECONDARY_BUTTON} onClick={() => useAccountStore.getState().setDemoMode(false)}>
        Show real data
      </button>
    </div>
  );
}
