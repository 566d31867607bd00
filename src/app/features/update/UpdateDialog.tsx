// The update dialog: the offer, its notes as plain text, and a "direct" install's
// progress. Undismissable while the update is required or an install runs. Loaded on
// first use (see register.ts).
import { Modal } from '../../components/Modal';
import { useUiStore } from '../../stores/uiStore';
import type { UpdateProgress } from '../../../core/records';
import { useUpdateStore } from './updateStore';

/** The smaller of 100 and the rounded share; none without a usable total. */
export function progressPercent(progress: UpdateProgress | null): number | null {
  if (!progress || progress.total === null || progress.total === 0) return null;
  return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
}

function progressLine(percent: number | null): string {
  if (percent === null) return 'Downloading…';
  if (percent < 100) return `Downloading… ${percent}%`;
  return 'Installing — RozevIZ will restart';
}

export default function UpdateDialog() {
  const { version, channel, update, required, installing, progress, error, install } = useUpdateStore();
  const openModal = useUiStore((s) => s.openModal);
  const closeModal = useUiStore((s) => s.closeModal);
  const open = update !== null && (required || openModal === 'update');
  if (!update) return null;

  const dismissable = !required && !installing;
  const percent = progressPercent(progress);
  const mainLabel = channel === 'store' ? 'Open Microsoft Store' : installing ? 'Updating…' : 'Update now';

  return (
    <Modal
      open={open}
      zIndex={50}
      labelledBy="update-title"
      onClose={dismissable ? closeModal : undefined}
      closeOnEscape={dismissable}
      closeOnBackdrop={dismissable}
    >
      <div
        className="w-[24rem] max-w-[calc(100vw-2rem)] rounded-2xl border border-white/10 bg-slate-900 p-5 text-slate-100 shadow-2xl"
        data-testid="update-dialog"
      >
        <h2 id="update-title" className="text-lg font-bold">
          {required ? 'Update required' : 'Update available'}
        </h2>
        <p className="mt-2 text-sm text-slate-300">
          {required
            ? `This version${version ? ` (v${version})` : ''} is no longer supported. Update to v${update.version} to keep using RozevIZ.`
            : `v${update.version} is out. You're on v${version ?? ''}.`}
        </p>
        {update.notes ? (
          <section className="mt-3 max-h-40 overflow-y-auto rounded-lg border border-white/10 bg-slate-950/60 p-3" aria-label="What's new">
            <h3 className="text-xs font-semibold uppercase tracking-wide text-slate-400">What's new</h3>
            <p className="mt-1 whitespace-pre-wrap text-sm text-slate-200" data-testid="update-notes">
              {update.notes}
            </p>
          </section>
        ) : null}
        {installing ? (
          <div className="mt-4" data-testid="update-progress">
            <div className="h-1.5 overflow-hidden rounded-full bg-slate-800">
              <div
                className="h-full rounded-full bg-accent-500 transition-[width] duration-[250ms]"
                style={{ width: `${percent ?? 5}%` }}
                data-testid="update-bar"
              />
            </div>
            <p className="mt-2 text-xs text-slate-400" role="status">
              {progressLine(percent)}
            </p>
          </div>
        ) : null}
        {error ? (
          <p className="mt-3 text-sm text-red-400" role="alert">
            {error}
          </p>
        ) : null}
        <div className="mt-5 flex justify-end gap-2">
          {!required ? (
            <button
              type="button"
              className="rounded-lg border border-white/10 px-4 py-2 text-sm disabled:opacity-50"
              disabled={installing}
              onClick={closeModal}
            >
              Later
            </button>
          ) : null}
          <button
            type="button"
            className="rounded-lg bg-accent-500 px-4 py-2 text-sm font-semibold text-accent-ink disabled:opacity-60"
            disabled={installing}
            onClick={() => void install()}
          >
            {mainLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}
