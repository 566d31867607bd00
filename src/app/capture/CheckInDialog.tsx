// "Still on the call?": the native check-in asks after twenty minutes of capture and
// stops the capture when nobody answers in time. The question counts down to that stop;
// "Keep listening" (or Escape) answers it, "Stop now" stops at once.
import { useEffect, useState } from 'react';
import { invokeCommand, useShellEvent } from '../../core/bridge';
import { Modal } from '../components/Modal';

type DialogState = { kind: 'asking'; deadline: number } | { kind: 'stopped' } | null;

export function secondsLeft(deadline: number, now: number): number {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}

export function CheckInDialog() {
  const [dialog, setDialog] = useState<DialogState>(null);
  const [now, setNow] = useState(() => Date.now());

  useShellEvent('capture:check-in', (payload) => {
    if (payload?.state === 'asking') {
      const within = Number(payload.answerWithinSeconds);
      const start = Date.now();
      setNow(start);
      setDialog({ kind: 'asking', deadline: start + (Number.isFinite(within) ? within : 60) * 1000 });
    } else if (payload?.state === 'stopped') {
      setDialog({ kind: 'stopped' });
    } else {
      setDialog(null);
    }
  });

  const asking = dialog?.kind === 'asking';
  useEffect(() => {
    if (!asking) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [asking]);

  const keepListening = () => {
    setDialog(null);
    invokeCommand('capture_keep_listening').catch((err: unknown) => console.warn('keep listening failed:', err));
  };
  const stopNow = () => {
    setDialog(null);
    invokeCommand('stop_capture').catch(() => {});
  };

  return (
    <>
      <Modal open={asking} zIndex={50} onClose={keepListening} closeOnBackdrop={false} role="alertdialog" labelledBy="lf-checkin-title">
        <div className="w-[22rem] max-w-[calc(100vw-2rem)] rounded-2xl border border-white/10 bg-slate-900 p-5 text-slate-100 shadow-2xl" data-testid="check-in-question">
          <h2 id="lf-checkin-title" className="text-lg font-bold">
            Still on the call?
          </h2>
          <p className="mt-2 text-sm text-slate-300">
            RozevIZ has been listening for a while. It will stop in{' '}
            <strong className="tabular-nums text-slate-100">{dialog?.kind === 'asking' ? secondsLeft(dialog.deadline, now) : 0}s</strong>{' '}
            unless you say you're still on the call.
          </p>
          <div className="mt-4 grid gap-2">
            <button type="button" autoFocus className="rounded-lg bg-emerald-500 py-2 text-sm font-semibold text-emerald-950" onClick={keepListening}>
              Keep listening
            </button>
            <button type="button" className="rounded-lg border border-white/10 py-2 text-sm" onClick={stopNow}>
              Stop now
            </button>
          </div>
        </div>
      </Modal>
      <Modal open={dialog?.kind === 'stopped'} zIndex={50} onClose={() => setDialog(null)} labelledBy="lf-checkin-stopped-title">
        <div className="w-[22rem] max-w-[calc(100vw-2rem)] rounded-2xl border border-white/10 bg-slate-900 p-5 text-slate-100 shadow-2xl" data-testid="check-in-stopped">
          <h2 id="lf-checkin-stopped-title" className="text-lg font-bold">
            Stopped listening
          </h2>
          <p className="mt-2 text-sm text-slate-300">Nobody answered, so RozevIZ stopped the capture. Anything captured before that is kept.</p>
          <button type="button" autoFocus className="mt-4 w-full rounded-lg bg-slate-800 py-2 text-sm font-semibold" onClick={() => setDialog(null)}>
            OK
          </button>
        </div>
      </Modal>
    </>
  );
}
