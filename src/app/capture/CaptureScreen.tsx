// The capture screen: the capture column (orb, status, transcript, audio source, the
// extract action) beside the fields column (driver message, save line, fields). It keeps
// no state of its own beyond what an open panel or a field being edited needs; all of it
// comes from the capture store and the UI store. Every text the call produced is drawn as
// text, never as markup.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { captureSourceChoices, defaultSourceValue, listMicrophones, parseSourceValue, sourceWarning } from '../../core/audio/sources';
import { ORB_BAR_COUNT, registerOrbMeter } from '../../core/audio/meters';
import { CAPTURE_STATUS_TEXT, type CaptureStatus } from '../../core/constants';
import { Icon } from '../../core/Icon';
import { ProcessingDots } from '../../core/ProcessingDots';
import { RollLabel } from '../../core/RollLabel';
import { buildDriverMessage, driverMessageCopyText, type DriverMessage } from '../../core/loads';
import { DriverMessageText } from './DriverMessageText';
import { callerLabel } from '../backend/format';
import { Modal } from '../components/Modal';
import { ToggleSwitch } from '../components/ToggleSwitch';
import { useCopy } from '../lib/copy';
import { currentLoadSaved, useCaptureStore } from '../stores/captureStore';
import { useUiStore } from '../stores/uiStore';
import { FieldList } from './FieldList';
import { FIELD_GRID_DEFS, driverMessageMissingNote, missingCountText, missingRequiredFields, saveLineText, sentenceCaseLabel } from './fieldFacts';
import { fieldDef } from '../../core/fields';
import './capture.css';
import { SourceMeters } from './SourceMeters';
import { RouteCardSlot } from '../features/route/RouteCardSlot';
import { lazySurface } from '../main/lazySurfaces';

const ORB: Record<CaptureStatus, { label: string; busy: boolean }> = {
  idle: { label: 'Start listening', busy: false },
  connecting: { label: 'Starting capture, please wait', busy: true },
  listening: { label: 'Stop listening', busy: false },
  processing: { label: 'Start listening', busy: false },
  done: { label: 'Start a new load', busy: false },
};

// The bars sit on the orb's face, the meter's root (see capture.css for why not the button).
function OrbBars() {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const face = ref.current;
    const bars = face?.firstElementChild;
    if (!face || !bars) return undefined;
    const unregister = registerOrbMeter(face, [...bars.children] as HTMLElement[]);
    return () => {
      unregister();
      face.classList.remove('is-live');
      face.style.removeProperty('--lf-orb-level');
    };
  }, []);
  return (
    <span ref={ref} className="lf-orb-face" aria-hidden="true">
      <span className="lf-orb-bars flex h-10 w-[81px] items-center gap-[3px]">
        {Array.from({ length: ORB_BAR_COUNT }, (_, i) => (
          <span
            key={i}
            className="lf-orb-bar w-[3px] rounded-full bg-white/90"
            style={{ animationDelay: `${((i % 7) * 0.09).toFixed(2)}s` }}
          />
        ))}
      </span>
    </span>
  );
}

export function CaptureOrb() {
  const status = useCaptureStore((s) => s.status);
  const { label, busy } = ORB[status];
  const tone =
    status === 'listening' ? 'bg-rose-600 from-rose-500 to-rose-700 shadow-rose-500/30' : 'bg-accent-500 from-accent-400 to-accent-600 shadow-accent-500/30';
  return (
    <button
      type="button"
      className={`lf-orb flex h-32 w-32 items-center justify-center rounded-full bg-gradient-to-br ${tone} text-white shadow-2xl transition focus-visible:outline-none focus-visible:ring-4 focus-visible:ring-white/40`}
      aria-label={label}
      aria-busy={busy}
      data-status={status}
      data-focus-home=""
      onClick={() => void useCaptureStore.getState().toggleCapture({ askOutcome: true })}
    >
      {status === 'idle' ? <Icon name="mic" className="h-10 w-10" /> : null}
      {status === 'connecting' || status === 'processing' ? <ProcessingDots /> : null}
      {status === 'listening' ? <OrbBars /> : null}
      {status === 'done' ? <Icon name="rotate" className="h-10 w-10" /> : null}
    </button>
  );
}

export function CaptureStatusHeading() {
  const status = useCaptureStore((s) => s.status);
  const text = CAPTURE_STATUS_TEXT[status];
  return (
    <div className="text-center">
      <h2 className="text-xl font-bold text-slate-50" data-testid="capture-title">
        {text.title}
      </h2>
      <p className="mt-1 text-sm text-slate-400">{text.subtitle}</p>
    </div>
  );
}

// The transcript's code is fetched after the first paint: the screen shows none before
// the first words of a capture.
const LiveTranscript = lazySurface('transcript');

export function AutoExtractToggle() {
  const on = useCaptureStore((s) => s.autoExtractEnabled);
  return (
    <label className="flex items-center justify-between gap-3">
      <span>
        <span className="block text-sm font-medium text-slate-200">Auto-fill form as broker speaks</span>
        <span className="block text-xs text-slate-400">Triggers on conversation pauses</span>
      </span>
      <ToggleSwitch checked={on} onChange={(value) => useCaptureStore.getState().setAutoExtract(value)} />
    </label>
  );
}

export function CaptureOptionsPanel() {
  const [open, setOpen] = useState(false);
  const devices = useCaptureStore((s) => s.devices);
  const loading = useCaptureStore((s) => s.devicesLoading);
  const error = useCaptureStore((s) => s.devicesError);
  const selected = useCaptureStore((s) => s.selectedDeviceId);
  const micId = useCaptureStore((s) => s.selectedMicId);
  const capturing = useCaptureStore((s) => s.isCapturing);
  const choices = captureSourceChoices(devices, micId);
  const warning = sourceWarning(devices);
  const critical = defaultSourceValue(devices, micId) === null;
  const selectedChoice = choices.find((c) => c.value !== null && c.value === selected) ?? null;
  const microphones = listMicrophones(devices);
  const cardRefs = useRef<(HTMLButtonElement | null)[]>([]);

  const onCardKey = (event: KeyboardEvent) => {
    const step = event.key === 'ArrowDown' || event.key === 'ArrowRight' ? 1 : event.key === 'ArrowUp' || event.key === 'ArrowLeft' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const enabled = choices.map((c, i) => (c.available && c.value !== null && !capturing ? i : -1)).filter((i) => i >= 0);
    if (enabled.length < 2) return;
    const from = Math.max(0, choices.findIndex((c) => c === selectedChoice));
    let next = from;
    for (let n = 0; n < choices.length; n += 1) {
      next = (next + step + choices.length) % choices.length;
      if (enabled.includes(next)) break;
    }
    const value = choices[next]?.value;
    if (value) {
      useCaptureStore.getState().selectCaptureMode(value);
      cardRefs.current[next]?.focus();
    }
  };

  return (
    <section className="w-full rounded-xl border border-white/10 bg-slate-900/40">
      <button
        type="button"
        aria-expanded={open}
        className="flex w-full items-center justify-between px-4 py-3 text-sm font-medium text-slate-200"
        onClick={() => setOpen((v) => !v)}
      >
        <span>Audio source &amp; options</span>
        <span className="text-xs text-slate-400">
          <RollLabel on={open} off="tap to open" onLabel="tap to close" />
        </span>
      </button>
      {open ? (
        <div className="space-y-3 border-t border-white/5 px-4 py-3">
          <div className="flex items-center justify-between">
            <span className="text-xs font-semibold uppercase tracking-wide text-slate-400">What to capture</span>
            <button
              type="button"
              disabled={capturing}
              className="text-xs text-accent-300 hover:underline disabled:opacity-40"
              onClick={() => void useCaptureStore.getState().loadDevices({ keepSelection: true })}
            >
              Refresh devices
            </button>
          </div>
          {warning ? (
            <p className={`text-xs ${critical ? 'text-rose-300' : 'text-amber-300'}`} role={critical ? 'alert' : undefined}>
              {warning}
            </p>
          ) : null}
          {error ? (
            <p className="text-xs text-rose-300">{error}</p>
          ) : loading ? (
            <p className="text-xs text-slate-400">Looking for audio devices…</p>
          ) : (
            <div role="radiogroup" aria-label="What to capture" className="grid gap-2" onKeyDown={onCardKey}>
              {choices.map((choice, i) => {
                const checked = selectedChoice === choice;
                return (
                  <button
                    key={choice.id}
                    ref={(el) => {
                      cardRefs.current[i] = el;
                    }}
                    type="button"
                    role="radio"
                    aria-checked={checked}
                    tabIndex={checked || (!selectedChoice && i === 0) ? 0 : -1}
                    disabled={!choice.available || capturing}
                    className={`flex items-start gap-3 rounded-lg border px-3 py-2 text-left disabled:opacity-40 ${checked ? 'border-accent-400/60 bg-accent-400/10' : 'border-white/10'}`}
                    onClick={() => choice.value && useCaptureStore.getState().selectCaptureMode(choice.value)}
                  >
                    <Icon name={choice.id === 'system' ? 'headphones' : 'mic'} className="mt-0.5 h-4 w-4 text-slate-300" />
                    <span className="flex-1">
                      <span className="flex items-center gap-2 text-sm font-medium text-slate-100">
                        {choice.title}
                        {choice.recommended ? (
                          <span className="rounded bg-accent-400/15 px-1.5 text-[10px] font-semibold text-accent-300">Recommended</span>
                        ) : null}
                      </span>
                      <span className="block text-xs text-slate-400">{choice.available ? choice.subtitle : choice.reason}</span>
                    </span>
                  </button>
                );
              })}
            </div>
          )}
          {selectedChoice && selectedChoice.id !== 'system' && microphones.length > 1 ? (
            <div>
              <span className="text-xs font-semibold text-slate-400">Microphone</span>
              <div className="mt-1 flex flex-wrap gap-1.5">
                {microphones.map((mic) => (
                  <button
                    key={mic.id}
                    type="button"
                    title={mic.name}
                    aria-pressed={parseSourceValue(selected).deviceId === mic.id}
                    disabled={capturing}
                    className="max-w-[12rem] truncate rounded-full border border-white/10 px-2.5 py-1 text-xs text-slate-200 aria-pressed:border-accent-400/60 disabled:opacity-40"
                    onClick={() => useCaptureStore.getState().selectMicrophone(mic.id)}
                  >
                    {mic.name}
                  </button>
                ))}
              </div>
            </div>
          ) : null}
          {selectedChoice ? <p className="text-xs text-slate-400">{selectedChoice.detail}</p> : null}
          <SourceMeters />
          <AutoExtractToggle />
        </div>
      ) : null}
    </section>
  );
}

export function ExtractAction() {
  const visible = useCaptureStore((s) => s.extractVisible);
  const data = useCaptureStore((s) => s.extractedData);
  const refining = useCaptureStore((s) => s.refining);
  const inFlight = useCaptureStore((s) => s.extractInFlight);
  if (!visible) return null;
  const hasFields = !!data && Object.values(data).some((v) => v.trim() !== '');
  if (hasFields && !refining && !inFlight) return null;
  if (refining) {
    return (
      <p className="flex items-center gap-2 text-sm text-slate-300">
        <span className="h-2 w-2 animate-pulse rounded-full bg-accent-400" /> Refining…
      </p>
    );
  }
  if (inFlight) {
    return (
      <p className="flex items-center gap-2 text-sm text-slate-300">
        <span className="h-4 w-4 animate-spin rounded-full border-2 border-accent-400 border-t-transparent" /> Extracting with AI...
      </p>
    );
  }
  return (
    <button
      type="button"
      className="rounded-lg bg-accent-500 px-4 py-2 text-sm font-semibold text-accent-ink hover:bg-accent-400"
      onClick={() => void useCaptureStore.getState().handleExtract()}
    >
      Complete &amp; Extract Fields
    </button>
  );
}

export { DriverMessageText };

function laneOf(data: Record<string, string> | null): string {
  return [data?.pickup_location, data?.delivery_location]
    .map((p) => (p ?? '').trim())
    .filter(Boolean)
    .join(' → ');
}

export function DriverMessagePanel({ placement }: { placement: 'top' | 'bottom' }) {
  const data = useCaptureStore((s) => s.extractedData);
  const status = useCaptureStore((s) => s.status);
  const loadId = useCaptureStore((s) => s.currentLoadId);
  const loadsList = useCaptureStore((s) => s.loadsList);
  const callContext = useCaptureStore((s) => s.callContext);
  const { copy, copied } = useCopy(2000);
  const ref = useRef<HTMLElement>(null);

  const hasLoad = data !== null;
  useEffect(() => {
    if (placement === 'top' && hasLoad) ref.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [placement, hasLoad]);

  if (!data) return null;
  const message = buildDriverMessage(data);
  const note = driverMessageMissingNote(message);
  const missing = status === 'done' ? missingRequiredFields(data) : [];
  const missingWords = missing.map((key) => {
    const def = fieldDef(key);
    return (def ? sentenceCaseLabel(def) : key).toLowerCase();
  });
  const row = loadsList.find((r) => r.id === loadId);
  const caller = row
    ? callerLabel(row)
    : callContext
      ? callerLabel({ caller_name: String(callContext.name ?? ''), caller_phone: String(callContext.phone ?? '') })
      : '';

  return (
    <section ref={ref} className="lf-driver-panel rounded-xl border border-white/10 bg-slate-900/60 p-4" data-placement={placement}>
      <header className="flex flex-wrap items-center gap-2">
        <h3 className="mr-auto whitespace-nowrap text-sm font-semibold text-slate-100">Driver-ready message</h3>
        {missing.length > 0 ? (
          <button
            type="button"
            className="rounded-md bg-amber-400/15 px-2 py-1 text-xs font-medium text-amber-200"
            title={`Not caught: ${missingWords.join(', ')}. Click to add the ${missingWords[0]}.`}
            onClick={() => useUiStore.getState().focusField(missing[0] as string)}
          >
            {missingCountText(missing.length)}
          </button>
        ) : null}
        <button
          type="button"
          className="flex items-center gap-1 rounded-md bg-accent-500 px-3 py-1 text-xs font-semibold text-accent-ink hover:bg-accent-400"
          onClick={async () => {
            if (await copy(driverMessageCopyText(message))) useCaptureStore.getState().markCopied();
          }}
        >
          <Icon name={copied ? 'check' : 'copy'} className="h-3.5 w-3.5" />
          <RollLabel on={copied} off="Copy" onLabel="Copied" />
        </button>
      </header>
      {caller ? <p className="mt-1 text-xs text-slate-400">Call with {caller}</p> : null}
      {note ? <p className="mt-1 text-xs text-amber-200/80">{note}</p> : null}
      <DriverMessageText text={message} className="mt-3 text-sm text-slate-200" holeClassName="rounded bg-amber-400/20 px-1 text-amber-200" />
      {copied ? <p className="mt-2 text-xs text-emerald-300">Copied to clipboard!</p> : null}
      <button
        type="button"
        className="mt-4 w-full rounded-lg border border-white/10 py-2 text-sm font-semibold text-slate-100 hover:bg-white/5"
        onClick={async () => {
          const finished = useCaptureStore.getState().currentLoadId;
          const lane = laneOf(useCaptureStore.getState().extractedData);
          await useCaptureStore.getState().newLoad(() => useUiStore.getState().askLoadOutcome(lane));
          if (finished) finishedLoadListeners.forEach((listener) => listener(finished));
        }}
      >
        Finish &amp; start next load
      </button>
      <p className="mt-2 text-center text-xs text-slate-400">This load is saved as you go — finishing only asks how it ended.</p>
    </section>
  );
}

/** Where the feedback offer hears that the dispatcher finished a load. */
export const finishedLoadListeners = new Set<(loadId: string) => void>();

export function SaveStatus() {
  const status = useCaptureStore((s) => s.saveStatus);
  const savedAt = useCaptureStore((s) => s.savedAt);
  const [, redraw] = useState(0);
  useEffect(() => {
    if (status !== 'saved') return undefined;
    const timer = setInterval(() => redraw((n) => n + 1), 5000);
    return () => clearInterval(timer);
  }, [status]);
  const text = saveLineText(status, savedAt ? (Date.now() - savedAt) / 1000 : 0);
  if (!text) return null;
  if (status !== 'error') {
    return (
      <p className="text-xs text-slate-400" data-testid="save-status">
        {text}
      </p>
    );
  }
  // The load waits for the backend; it is tried again by itself, or now on Retry.
  return (
    <p className="flex items-center gap-2 text-xs text-rose-300">
      <span data-testid="save-status">{text}</span>
      <button
        type="button"
        className="rounded px-1.5 py-0.5 font-semibold text-rose-100 ring-1 ring-inset ring-rose-300/30 hover:bg-rose-400/15"
        onClick={() => void useCaptureStore.getState().retrySaves()}
      >
        Retry
      </button>
    </p>
  );
}

export function FieldsGrid() {
  const data = useCaptureStore((s) => s.extractedData);
  const confidence = useCaptureStore((s) => s.confidence);
  const status = useCaptureStore((s) => s.status);
  const focusRequest = useUiStore((s) => s.fieldFocus);
  const store = useCaptureStore.getState;
  return (
    <>
      <RouteCardSlot />
      <FieldList
        fields={FIELD_GRID_DEFS}
        data={data}
        confidence={confidence}
        onChange={(key, value) => store().setFieldValue(key, value)}
        onCommit={(key) => store().commitFieldValue(key)}
        flagMissing={status === 'done' && data !== null}
        focusRequest={focusRequest}
      />
    </>
  );
}

export function OutcomePrompt() {
  const prompt = useUiStore((s) => s.outcomePrompt);
  const saved = useCaptureStore(currentLoadSaved);
  const answer = (value: 'booked' | 'lost' | 'pending') => useUiStore.getState().answerOutcome(value);
  return (
    <Modal open={prompt !== null} zIndex={50} closeOnBackdrop={false} closeOnEscape={false} labelledBy="lf-outcome-title">
      <div className="w-[22rem] rounded-2xl border border-white/10 bg-slate-900 p-5 text-slate-100 shadow-2xl" data-testid="outcome-prompt">
        <h2 id="lf-outcome-title" className="text-lg font-bold">
          How did this one go?
        </h2>
        <p className="mt-1 truncate text-sm text-slate-300">{prompt?.lane}</p>
        {prompt?.note ? <p className="mt-1 text-xs text-slate-400">{prompt.note}</p> : null}
        <div className="mt-4 grid gap-2">
          <button type="button" className="rounded-lg bg-accent-500 py-2 text-sm font-semibold text-accent-ink" onClick={() => answer('booked')}>
            Booked it
          </button>
          <button type="button" className="rounded-lg bg-slate-800 py-2 text-sm font-semibold" onClick={() => answer('lost')}>
            Didn't get it
          </button>
          <button type="button" className="rounded-lg border border-white/10 py-2 text-sm" onClick={() => answer('pending')}>
            Not yet — still working it
          </button>
        </div>
        <p className="mt-3 text-xs text-slate-400" data-testid="outcome-save-note">
          {saved
            ? 'Already saved — pick one to close. You can change this later from Load History.'
            : 'Not saved yet — will retry. Pick one to close; it is saved with the load.'}
        </p>
      </div>
    </Modal>
  );
}

export function CaptureColumn() {
  return (
    <div className="flex min-h-0 flex-col items-center gap-5 p-6 md:overflow-y-auto [&>*]:shrink-0">
      <CaptureOrb />
      <CaptureStatusHeading />
      <LiveTranscript />
      <CaptureOptionsPanel />
      <ExtractAction />
    </div>
  );
}

export function FieldsColumn() {
  const top = useCaptureStore((s) => s.status === 'done' && s.extractedData !== null);
  return (
    <div className="min-h-0 space-y-3 p-6 md:overflow-y-auto">
      {top ? <DriverMessagePanel placement="top" /> : null}
      <SaveStatus />
      <FieldsGrid />
      {!top ? <DriverMessagePanel placement="bottom" /> : null}
    </div>
  );
}
