// Shown once after start-up when some global shortcuts could not be registered because
// another program holds them; it comes back only when the set of failing combinations
// changes.
import { useEffect, useRef, useState } from 'react';
import { readString, removeKey, STORAGE_KEYS, writeString } from '../../../core/storage';
import type { ShortcutBinding } from '../../../core/records';
import { Modal } from '../../components/Modal';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { BUTTON_STYLES } from '../settings/kit';
import { conflictSignature, formatAccelerator } from './accelerators';
import { getShortcuts } from './shortcutCommands';

export const SHORTCUT_CONFLICT_MODAL = 'shortcutConflict';

function storeSignature(signature: string) {
  if (signature === '') removeKey(STORAGE_KEYS.shortcutConflictsSeen);
  else writeString(STORAGE_KEYS.shortcutConflictsSeen, signature);
}

export function ShortcutConflictNotice() {
  const [conflicts, setConflicts] = useState<ShortcutBinding[]>([]);
  const [pending, setPending] = useState(false);
  const signedIn = useAccountStore((s) => s.user !== null);
  const openModal = useUiStore((s) => s.openModal);

  useEffect(() => {
    let live = true;
    getShortcuts()
      .then((view) => {
        if (!live) return;
        const failing = view.bindings.filter((b) => b.accelerator !== null && b.error !== null);
        if (failing.length === 0) {
          storeSignature('');
          return;
        }
        if (readString(STORAGE_KEYS.shortcutConflictsSeen) !== conflictSignature(failing)) {
          setConflicts(failing);
          setPending(true);
        }
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  // Shown once per start. The store's modal change can render before `pending` drops, and
  // an OK pressed in between must not bring the notice straight back.
  const shown = useRef(false);
  useEffect(() => {
    if (pending && !shown.current && signedIn && openModal === null) {
      shown.current = true;
      setPending(false);
      useUiStore.getState().openModalByName(SHORTCUT_CONFLICT_MODAL);
    }
  }, [pending, signedIn, openModal]);

  const open = openModal === SHORTCUT_CONFLICT_MODAL && conflicts.length > 0;
  const one = conflicts.length === 1;
  const acknowledge = () => {
    storeSignature(conflictSignature(conflicts));
    useUiStore.getState().closeModal();
  };
  const changeShortcuts = () => {
    storeSignature(conflictSignature(conflicts));
    useUiStore.getState().openSettings('shortcuts');
  };

  return (
    <Modal open={open} zIndex={50} onClose={acknowledge} labelledBy="lf-shortcut-conflict-title">
      <div
        className="m-auto w-[24rem] max-w-full rounded-2xl border border-white/10 bg-slate-900 p-5 text-slate-100 shadow-2xl"
        data-testid="shortcut-conflict"
      >
        <h2 id="lf-shortcut-conflict-title" className="text-lg font-bold">
          {one ? 'A shortcut is unavailable' : 'Some shortcuts are unavailable'}
        </h2>
        <p className="mt-2 text-sm leading-relaxed text-slate-300">
          {`Another app on this PC is already using ${one ? 'this combination' : 'these combinations'}, so RozevIZ left ${
            one ? 'it' : 'them'
          } alone. Pick a different one in Settings.`}
        </p>
        <ul className="mt-3 space-y-1.5">
          {conflicts.map((b) => (
            <li key={b.action} className="flex items-center justify-between gap-3 text-sm">
              <span className="min-w-0 truncate text-slate-200">{b.label}</span>
              <span className="shrink-0 rounded-md border border-amber-400/30 bg-amber-400/10 px-2 py-0.5 font-mono text-xs text-amber-200">
                {formatAccelerator(b.accelerator ?? '')}
              </span>
            </li>
          ))}
        </ul>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className={BUTTON_STYLES.secondary} onClick={changeShortcuts}>
            Change shortcuts
          </button>
          <button type="button" className={BUTTON_STYLES.primary} onClick={acknowledge}>
            OK
          </button>
        </div>
      </div>
    </Modal>
  );
}
