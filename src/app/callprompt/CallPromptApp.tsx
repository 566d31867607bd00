// The call popup's page: one card with the question the main page sent, or the notice of
// a call being recorded. Caller labels are shown as text, never as markup.
import { useEffect, useState } from 'react';
import { emitEvent, useShellEvent } from '../../core/bridge';
import { fromExpectedSender, type PopupState } from '../../core/events';

const BUTTON =
  'flex-1 rounded-lg border border-slate-100/30 px-2.5 py-1.5 text-xs font-semibold hover:bg-white/[0.06] focus-visible:outline focus-visible:outline-2 focus-visible:outline-accent-400';

function isPopupState(value: unknown): value is PopupState {
  const v = value as Partial<PopupState> | null;
  return Boolean(v) && (v!.kind === 'device' || v!.kind === 'ask' || v!.kind === 'recording') && typeof v!.label === 'string';
}

export function CallPromptApp() {
  const [state, setState] = useState<PopupState | null>(null);

  useShellEvent('callprompt:state', (payload, record) => {
    if (fromExpectedSender(record) && isPopupState(payload)) setState(payload);
  });
  useEffect(() => {
    // A popup that loads after the state was sent asks for it again.
    void emitEvent('callprompt:request').catch(() => {});
  }, []);

  if (!state) return null;
  const answer = (yes: boolean) => {
    setState(null);
    void emitEvent('rc:answer', yes).catch(() => {});
  };
  const stop = () => {
    setState(null);
    void emitEvent('rc:stop').catch(() => {});
  };
  const recording = state.kind === 'recording';
  return (
    <div
      role="alertdialog"
      aria-label={recording ? 'Recording call' : 'Incoming call'}
      className="absolute inset-2 flex flex-col justify-center gap-3 rounded-2xl border border-white/[0.08] px-4 py-3.5 shadow-2xl shadow-black/50"
      style={{ background: '#0d101af0', backdropFilter: 'blur(22px) saturate(150%)' }}
    >
      <p className={`line-clamp-2 text-[13px] leading-[1.35] ${recording ? 'text-[#fca5a5]' : ''}`}>
        {state.kind === 'device' && (
          <>
            Did you answer a call with <b>{state.label}</b> on this computer?
          </>
        )}
        {state.kind === 'ask' && (
          <>
            Call with <b>{state.label}</b>
          </>
        )}
        {recording && (
          <>
            Recording call with <b>{state.label}</b>
          </>
        )}
      </p>
      <div className="flex gap-2">
        {recording ? (
          <button type="button" className={`${BUTTON} border-transparent bg-[#ef4444] text-white hover:bg-[#f05252]`} onClick={stop}>
            Stop
          </button>
        ) : (
          <>
            <button
              type="button"
              className={`${BUTTON} border-transparent bg-accent-500 text-accent-ink hover:bg-accent-400`}
              onClick={() => answer(true)}
            >
              {state.kind === 'device' ? 'Yes' : 'Record'}
            </button>
            <button type="button" className={BUTTON} onClick={() => answer(false)}>
              {state.kind === 'device' ? 'No' : 'Skip'}
            </button>
          </>
        )}
      </div>
    </div>
  );
}
