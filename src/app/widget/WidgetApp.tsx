// The floating widget's page: a microphone orb that starts and stops captures on its
// own, and a load panel that mirrors the main window's load and sends edits back.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { emitEvent, fromNative, invokeCommand, useShellEvent, type ShellEventRecord } from '../../core/bridge';
import { COMMANDS, isCaptureRunning, listDevices, startCapture, stopCapture } from '../../core/commands';
import { fromExpectedSender, type LoadSnapshot, type RcStatePayload } from '../../core/events';
import { errorText } from '../../core/errorText';
import { Icon } from '../../core/Icon';
import { PRIORITY_FIELD_DEFS } from '../../core/fields';
import { buildDriverMessage, driverMessageCopyText } from '../../core/loads';
import { defaultSourceValue, parseSourceValue, sourceWarning, tokenSourceFor } from '../../core/audio/sources';
import { START_LOCK_MS } from '../../core/constants';
import type { ConfidenceMap, RozevIZData } from '../../core/records';
import { requestStreamingToken } from '../backend/api';
import { withServerReason } from '../backend/errors';
import { FieldCards } from '../capture/FieldList';
import { LazyRouteCard, asCardAnswer } from '../features/route/LazyRouteCard';
import { useLabsStore } from '../stores/labsStore';
import { DriverMessageText } from '../capture/DriverMessageText';
import {
  COLLAPSED_SIZE,
  applyWidgetGeometry,
  clampWidgetRect,
  collapsedWidgetRect,
  expandedWidgetRect,
  initialGeometry,
  loadWidgetPosition,
  type WidgetRect,
} from './geometry';
import { moveWidget, useWidgetDrag } from './useWidgetDrag';

export const WIDGET_BAR_COUNT = 8;
/** The route card's map in the widget's narrower panel. */
export const WIDGET_ROUTE_MAP_REM = 11;
/** A snapshot older than the dispatcher's last keystroke in a field keeps the typed value for this long. */
export const EDIT_GUARD_MS = 600;
export const COPIED_FLASH_MS = 1500;

export const TEXTS = Object.freeze({
  noSource: 'No microphone or system audio found on this PC.',
  signInRefused: "Couldn't start: your sign-in was refused. Try again.",
  startFailed: "Couldn't start recording.",
  readingSelection: 'Reading the selected text…',
  signedOutReplaced: 'Signed out: this account signed in on another computer. Open the app to sign in.',
  signedOut: 'Signed out. Open the app to sign in again.',
  checkInStopped: 'Stopped listening: nobody answered "Still on the call?"',
});

const SESSION_NOTICES: readonly string[] = [TEXTS.signedOutReplaced, TEXTS.signedOut, TEXTS.signInRefused];

interface MirroredLoad {
  data: RozevIZData | null;
  confidence: ConfidenceMap;
  route: unknown;
  refining: boolean;
  extracted: boolean;
}

const EMPTY_LOAD: MirroredLoad = { data: null, confidence: {}, route: null, refining: false, extracted: false };

interface ChosenSource {
  value: string;
  deviceId: string;
  mixSystemAudio: boolean;
}

function errorStatus(err: unknown): number | undefined {
  if (typeof err !== 'object' || err === null) return undefined;
  const status = (err as { status?: unknown }).status;
  if (typeof status === 'number') return status;
  const contextStatus = (err as { context?: { status?: unknown } }).context?.status;
  return typeof contextStatus === 'number' ? contextStatus : undefined;
}


function logged(promise: Promise<unknown>, text: string): void {
  promise.catch((err: unknown) => console.error(text, err));
}

const fromMain = (record: ShellEventRecord) => fromExpectedSender(record);

export function WidgetApp() {
  const rootRef = useRef<HTMLDivElement>(null);
  const geometry = useRef(initialGeometry());
  const [expanded, setExpanded] = useState(false);
  const expandedRef = useRef(false);
  expandedRef.current = expanded;

  // ---- capture ---------------------------------------------------------------------
  const [listening, setListening] = useState(false);
  const running = useRef(false);
  const [finalText, setFinalText] = useState('');
  const [interimText, setInterimText] = useState('');
  const [starting, setStarting] = useState(false);
  const lock = useRef<ReturnType<typeof setTimeout> | null>(null);
  const locked = useRef(false);
  const source = useRef<ChosenSource | null>(null);
  const mounted = useRef(true);

  // ---- notices -----------------------------------------------------------------------
  const [notice, setNoticeState] = useState<string | null>(null);
  const noticeRef = useRef<string | null>(null);
  const ownNotice = useRef<string | null>(null);
  const shownNotice = useRef<{ message: string; retryable: boolean } | null>(null);
  const setNotice = useCallback((text: string | null) => {
    noticeRef.current = text;
    setNoticeState(text);
  }, []);
  const setOwnNotice = (text: string) => {
    if (noticeRef.current === null || noticeRef.current === ownNotice.current) setNotice(text);
    ownNotice.current = text;
  };

  // ---- load mirror -------------------------------------------------------------------
  const [load, setLoad] = useState<MirroredLoad>(EMPTY_LOAD);
  const loadRef = useRef(load);
  loadRef.current = load;
  const editedAt = useRef(new Map<string, number>());
  const editSeq = useRef(new Map<string, number>());
  const commitSeq = useRef(new Map<string, number>());
  const seq = useRef(0);

  const routeMap = useLabsStore((s) => s.routeMap);
  const routeAnswer = useMemo(() => asCardAnswer(load.route), [load.route]);
  const [asking, setAsking] = useState(false);
  const [rc, setRc] = useState<RcStatePayload>({ prompt: null, recording: null });
  const [copied, setCopied] = useState(false);

  // ---- level bars: written to the elements directly, never through React state -----------
  const bars = useRef<(HTMLSpanElement | null)[]>([]);
  const peaks = useRef<number[]>(new Array(WIDGET_BAR_COUNT).fill(0));
  const heights = useRef<number[]>(new Array(WIDGET_BAR_COUNT).fill(4));
  const writeBars = useCallback(() => {
    bars.current.forEach((el, i) => {
      if (el) el.style.height = `${heights.current[i]}px`;
    });
  }, []);
  const resetBars = () => {
    peaks.current.fill(0);
    heights.current.fill(4);
    writeBars();
  };

  // ---- geometry ----------------------------------------------------------------------
  // The bounds asked for and not answered yet: a collapse pressed before the expansion's
  // answer came back starts from the panel, not from the old orb, or the orb would jump.
  const pendingBounds = useRef<{ rect: WidgetRect; n: number } | null>(null);
  const boundsAsked = useRef(0);
  const boundsApplied = useRef(0);
  const setBounds = (rect: WidgetRect) => {
    boundsAsked.current += 1;
    const n = boundsAsked.current;
    pendingBounds.current = { rect, n };
    invokeCommand(COMMANDS.setWidgetBounds, { x: rect.x, y: rect.y, w: rect.w, h: rect.h }).then(
      () => {
        // An answer that comes after a newer one's describes a window that is gone.
        if (n > boundsApplied.current) {
          boundsApplied.current = n;
          geometry.current = { ...geometry.current, ...rect };
        }
        if (pendingBounds.current?.n === n) pendingBounds.current = null;
      },
      (err: unknown) => {
        if (pendingBounds.current?.n === n) pendingBounds.current = null;
        console.error('Widget set_widget_bounds error:', err);
      },
    );
  };
  const latestGeometry = () => (pendingBounds.current ? { ...geometry.current, ...pendingBounds.current.rect } : geometry.current);
  const expand = () => {
    setBounds(expandedWidgetRect(latestGeometry()));
    setExpanded(true);
    void emitEvent('widget:request-load');
  };
  const collapse = () => {
    setBounds(collapsedWidgetRect(latestGeometry()));
    setExpanded(false);
  };
  useWidgetDrag(rootRef, geometry, expanded ? 'expanded' : 'collapsed');

  // ---- source and start --------------------------------------------------------------
  /** Lists the devices and takes the default choice; undefined when they could not be listed. */
  const chooseSource = async (): Promise<ChosenSource | null | undefined> => {
    let devices: unknown;
    try {
      devices = await listDevices();
    } catch (err) {
      console.error('Widget list_devices error:', err);
      return undefined;
    }
    if (!Array.isArray(devices)) devices = [];
    const value = defaultSourceValue(devices, null);
    if (value === null) {
      source.current = null;
      setNotice(sourceWarning(devices) ?? TEXTS.noSource);
      return null;
    }
    const parsed = parseSourceValue(value);
    source.current = { value, deviceId: parsed.deviceId, mixSystemAudio: parsed.mixSystemAudio };
    return source.current;
  };

  const releaseLock = () => {
    locked.current = false;
    if (lock.current !== null) clearTimeout(lock.current);
    lock.current = null;
    setStarting(false);
  };

  const start = async () => {
    if (running.current || locked.current) return;
    // The lock is taken before the devices are listed again, so a second press while
    // they are being listed starts nothing.
    locked.current = true;
    setStarting(true);
    lock.current = setTimeout(() => {
      if (!locked.current) return;
      console.warn('Widget: capture:state never arrived; releasing the start lock.');
      releaseLock();
    }, START_LOCK_MS);
    // The source is checked at every start: a microphone unplugged since the last one
    // gives a notice here instead of a start that fails without a word.
    const listed = await chooseSource();
    const chosen = listed === undefined ? source.current : listed;
    if (!chosen) {
      releaseLock();
      // An empty list already said so through the source warning.
      if (listed === undefined && noticeRef.current === null) setNotice(TEXTS.noSource);
      return;
    }
    setNotice(null);
    try {
      const { token, captureId } = await requestStreamingToken(tokenSourceFor(chosen.value));
      await startCapture({
        deviceId: chosen.deviceId,
        mixSystemAudio: chosen.mixSystemAudio,
        deepgramToken: token,
        captureId: captureId ?? null,
      });
    } catch (err) {
      releaseLock();
      const status = errorStatus(err);
      if (status === 401 || status === 403) {
        setNotice(TEXTS.signInRefused);
        void emitEvent('session:check');
        return;
      }
      if (errorText(err).includes('already running')) return;
      console.error('Widget start_capture_cmd error:', err);
      setNotice(withServerReason(TEXTS.startFailed, err));
    }
  };

  const stop = () => logged(stopCapture(), 'Widget stop_capture error:');
  const toggleCapture = () => {
    if (running.current) stop();
    else void start();
  };

  // ---- start-up --------------------------------------------------------------------
  useEffect(() => {
    mounted.current = true;
    void (async () => {
      await chooseSource();
      if (!mounted.current) return;
      isCaptureRunning().then(
        (on) => {
          running.current = on === true;
          setListening(on === true);
        },
        (err: unknown) => console.error('Widget is_capture_running error:', err),
      );
      invokeCommand(COMMANDS.getWidgetPosition).then(
        (payload) => {
          geometry.current = applyWidgetGeometry(geometry.current, payload as never);
        },
        (err: unknown) => console.error('get_widget_position error:', err),
      );
      void emitEvent('widget:request-load');
    })();
    return () => {
      mounted.current = false;
      if (lock.current !== null) clearTimeout(lock.current);
    };
  }, []);

  // ---- capture events ----------------------------------------------------------------
  useShellEvent('capture:state', (payload, record) => {
    if (!fromNative(record)) return;
    if (payload && payload.running === true) {
      if (!running.current) {
        setFinalText('');
        setInterimText('');
        resetBars();
      }
      running.current = true;
      setListening(true);
    } else {
      running.current = false;
      setListening(false);
      setInterimText('');
    }
    releaseLock();
  });
  useShellEvent('capture:error', (payload, record) => {
    if (!fromNative(record)) return;
    console.error('Capture error:', payload);
    running.current = false;
    setListening(false);
    setInterimText('');
    releaseLock();
  });
  useShellEvent('transcript:chunk', (chunk, record) => {
    if (!fromNative(record) || !chunk) return;
    const text = typeof chunk.text === 'string' ? chunk.text : '';
    if (chunk.is_final) {
      const trimmed = text.trim();
      if (trimmed) setFinalText((old) => `${old} ${trimmed}`.trim());
      setInterimText('');
    } else {
      setInterimText(text);
    }
  });
  useShellEvent('transcript:complete', (payload, record) => {
    if (!fromNative(record)) return;
    if (payload && typeof payload.text === 'string' && payload.text !== '') setFinalText(payload.text);
    setInterimText('');
  });
  useShellEvent('audio:level', (payload, record) => {
    if (!fromNative(record) || !payload || !Array.isArray(payload.bars)) return;
    const input = payload.bars as unknown[];
    let changed = false;
    for (let i = 0; i < WIDGET_BAR_COUNT; i += 1) {
      const v = Number(input[Math.floor((i * input.length) / WIDGET_BAR_COUNT)]);
      const sample = Number.isFinite(v) ? v : 0;
      const old = peaks.current[i] ?? 0;
      const peak = sample > old ? sample : old * 0.8;
      peaks.current[i] = peak;
      const h = Math.round(Math.max(4, peak * 28));
      if (h !== heights.current[i]) {
        heights.current[i] = h;
        changed = true;
      }
    }
    // Unchanged heights are not written: no style work between reports of silence.
    if (changed) writeBars();
  });
  useShellEvent('capture:check-in', (payload, record) => {
    if (!fromNative(record)) return;
    setAsking(payload?.state === 'asking');
    if (payload?.state === 'stopped') setNotice(TEXTS.checkInStopped);
  });
  useShellEvent('shortcut:toggle-recording', (payload, record) => {
    if (fromNative(record) && payload === 'widget') toggleCapture();
  });

  // ---- selection -----------------------------------------------------------------------
  useShellEvent('selection:captured', (_payload, record) => {
    if (!fromExpectedSender(record)) return;
    if (!running.current) {
      setFinalText('');
      setInterimText('');
    }
    setOwnNotice(TEXTS.readingSelection);
    if (!expandedRef.current) expand();
  });
  useShellEvent('selection:failed', (payload, record) => {
    if (!fromExpectedSender(record) || typeof payload !== 'string') return;
    setOwnNotice(payload);
  });

  // ---- load mirror -------------------------------------------------------------------
  useShellEvent('load:snapshot', (payload: LoadSnapshot, record) => {
    if (!fromMain(record) || !payload || typeof payload !== 'object') return;
    if (payload.data && ownNotice.current === TEXTS.readingSelection) {
      if (noticeRef.current === ownNotice.current) setNotice(null);
      ownNotice.current = null;
    }
    const current = loadRef.current.data;
    let data: RozevIZData | null = payload.data ?? null;
    if (data && current) {
      const now = Date.now();
      for (const [key, at] of editedAt.current) {
        if (now - at < EDIT_GUARD_MS) data = { ...data, [key]: current[key as keyof RozevIZData] ?? '' };
      }
    }
    const next: MirroredLoad = {
      data,
      confidence: payload.confidence ?? {},
      route: payload.route ?? null,
      refining: payload.refining === true,
      extracted: payload.extracted === true,
    };
    loadRef.current = next;
    setLoad(next);
  });
  useShellEvent('load:field-committed', (payload, record) => {
    if (!fromMain(record) || !payload) return;
    const { key, value } = payload;
    if (typeof key !== 'string' || key === '' || typeof value !== 'string') return;
    if ((editSeq.current.get(key) ?? -1) > (commitSeq.current.get(key) ?? -1)) return;
    const focused = document.activeElement?.closest('[data-field]')?.getAttribute('data-field');
    if (focused === key) return;
    editedAt.current.delete(key);
    const current = loadRef.current;
    if (!current.data) return;
    const next = { ...current, data: { ...current.data, [key]: value } };
    loadRef.current = next;
    setLoad(next);
  });
  useShellEvent('load:reset', (_payload, record) => {
    if (!fromMain(record)) return;
    editedAt.current.clear();
    const next = { ...loadRef.current, data: null, confidence: {}, route: null };
    loadRef.current = next;
    setLoad(next);
    if (!running.current) {
      setFinalText('');
      setInterimText('');
    }
  });
  const editField = (key: string, value: string) => {
    editedAt.current.set(key, Date.now());
    seq.current += 1;
    editSeq.current.set(key, seq.current);
    const current = loadRef.current;
    if (current.data) {
      const next = { ...current, data: { ...current.data, [key]: value } };
      loadRef.current = next;
      setLoad(next);
    }
    void emitEvent('widget:field-edit', { key, value });
  };
  const commitField = (key: string, value: string) => {
    seq.current += 1;
    commitSeq.current.set(key, seq.current);
    void emitEvent('widget:field-commit', { key, value });
  };

  // ---- notices from the main window and the session ------------------------------------
  useShellEvent('notice:show', (payload, record) => {
    if (!fromMain(record) || !payload || typeof payload.message !== 'string') return;
    shownNotice.current = { message: payload.message, retryable: payload.retryable === true };
    setNotice(payload.message);
  });
  const clearShown = () => {
    const shown = shownNotice.current;
    shownNotice.current = null;
    if (shown && noticeRef.current === shown.message) setNotice(null);
  };
  useShellEvent('notice:clear', (_payload, record) => {
    if (fromMain(record)) clearShown();
  });
  const retry = () => {
    void emitEvent('notice:retry');
    clearShown();
  };
  useShellEvent('session:ended', (payload, record) => {
    if (!fromMain(record)) return;
    setNotice(payload === 'replaced' ? TEXTS.signedOutReplaced : TEXTS.signedOut);
  });
  useShellEvent('session:started', (_payload, record) => {
    if (fromMain(record) && noticeRef.current !== null && SESSION_NOTICES.includes(noticeRef.current)) setNotice(null);
  });

  // ---- the telephony prompt --------------------------------------------------------------
  useShellEvent('rc:state', (payload, record) => {
    if (!fromMain(record) || !payload || typeof payload !== 'object') return;
    setRc({ prompt: payload.prompt ?? null, recording: typeof payload.recording === 'string' ? payload.recording : null });
  });
  const answerRc = (yes: boolean) => {
    void emitEvent('rc:answer', yes);
    setRc((old) => ({ ...old, prompt: null }));
  };

  // ---- restoring the saved position ---------------------------------------------------
  useShellEvent('widget:geometry', (payload, record) => {
    if (!fromNative(record)) return;
    geometry.current = applyWidgetGeometry(geometry.current, payload);
    const saved = loadWidgetPosition();
    const g = geometry.current;
    if (!payload || !saved || g.w !== COLLAPSED_SIZE) return;
    const place = clampWidgetRect(saved.x, saved.y, g.w, g.h, g.screenW, g.screenH);
    if (place.x === g.x && place.y === g.y) return;
    geometry.current = { ...g, x: place.x, y: place.y };
    moveWidget(place.x, place.y, 'Widget restore position error:');
  });

  // ---- driver message ------------------------------------------------------------------
  const message = useMemo(() => (load.data ? buildDriverMessage(load.data) : null), [load.data]);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
  }, []);
  const copy = () => {
    if (!message) return;
    invokeCommand(COMMANDS.copyToClipboard, { text: driverMessageCopyText(message) }).then(
      () => {
        void emitEvent('widget:copied');
        setCopied(true);
        if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_FLASH_MS);
      },
      (err: unknown) => console.error('Copy driver message failed:', err),
    );
  };

  // ---- transcript box follows the end ----------------------------------------------------
  const transcriptRef = useRef<HTMLDivElement>(null);
  const transcript = (interimText ? `${finalText} ${interimText}` : finalText).trim();
  useEffect(() => {
    const box = transcriptRef.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [finalText, interimText]);

  const showRetry = notice !== null && shownNotice.current?.message === notice && shownNotice.current.retryable;
  const noticeBox =
    notice !== null && !asking ? (
      <div className="wf-notice" role="alert">
        <span>{notice}</span>
        {showRetry ? (
          <button type="button" className="wf-retry" onClick={retry}>
            Retry
          </button>
        ) : null}
      </div>
    ) : null;
  const checkIn = asking ? (
    <button
      type="button"
      className="wf-checkin"
      onClick={() => {
        setAsking(false);
        logged(invokeCommand(COMMANDS.captureKeepListening), 'keep listening failed:');
      }}
    >
      Still on the call? Keep listening
    </button>
  ) : null;
  const rcBox = rc.prompt ? (
    <div className="wf-rc" role="alertdialog" aria-label="Call prompt">
      <p>{rc.prompt.kind === 'device' ? 'Did you just answer this call on this computer?' : `Capture this call with ${rc.prompt.label}?`}</p>
      <div className="wf-rc-buttons">
        <button type="button" onClick={() => answerRc(true)}>
          {rc.prompt.kind === 'device' ? 'Yes' : 'Start'}
        </button>
        <button type="button" onClick={() => answerRc(false)}>
          {rc.prompt.kind === 'device' ? 'No' : 'Not this one'}
        </button>
      </div>
    </div>
  ) : rc.recording ? (
    <div className="wf-rc-status">Recording call with {rc.recording}</div>
  ) : null;

  const orb = (
    <div className={`wf-orb ${listening ? 'is-listening' : ''} ${expanded ? 'is-small' : ''}`}>
      <button
        id="wf-mic"
        type="button"
        className="wf-mic"
        title={listening ? 'Stop listening' : 'Start listening'}
        aria-label={listening ? 'Stop listening' : 'Start listening'}
        aria-pressed={listening}
        aria-busy={starting}
        onClick={toggleCapture}
      >
        {listening ? (
          <span className="wf-bars" aria-hidden="true">
            {Array.from({ length: WIDGET_BAR_COUNT }, (_, i) => (
              <span
                key={i}
                className="wf-bar"
                ref={(el) => {
                  bars.current[i] = el;
                  if (el) el.style.height = `${heights.current[i]}px`;
                }}
              />
            ))}
          </span>
        ) : (
          <Icon name="mic" className={expanded ? 'h-7 w-7' : 'h-9 w-9'} />
        )}
      </button>
    </div>
  );

  if (!expanded) {
    return (
      <div ref={rootRef} className="wf-stage" data-view="collapsed">
        {rcBox ? <div className="wf-top">{rcBox}</div> : null}
        {orb}
        <EdgeButton side="top" label="Show load details" icon="chevron-up" onClick={expand} />
        <EdgeButton side="left" label="Settings" icon="settings" onClick={() => logged(invokeCommand(COMMANDS.openMainSettings), 'Open settings error:')} />
        <EdgeButton side="right" label="Open the app" icon="external-link" onClick={() => logged(invokeCommand(COMMANDS.continueInApp), 'Continue in app error:')} />
        <EdgeButton side="bottom" label="Close" icon="close" onClick={() => logged(invokeCommand(COMMANDS.toggleWidget), 'Hide error:')} />
        {checkIn ? <div className="wf-checkin-slot">{checkIn}</div> : null}
        {noticeBox ? <div className="wf-notice-slot">{noticeBox}</div> : null}
      </div>
    );
  }

  return (
    <div ref={rootRef} className="wf-panel" data-view="expanded">
      <header className="wf-header">
        <h1>Load details</h1>
        <button type="button" className="wf-back" onClick={collapse}>
          <Icon name="mic" className="h-3.5 w-3.5" />
          Back to the mic
        </button>
      </header>
      <div className="wf-scroll" data-scroll-area>
        {routeMap ? (
          // Display only: the main window looks the route up and sends its answer here.
          <div className="wf-route">
            <LazyRouteCard
              driverLocation={load.data?.driver_location ?? ''}
              pickup={load.data?.pickup_location ?? ''}
              delivery={load.data?.delivery_location ?? ''}
              quotedMiles={load.data?.miles ?? ''}
              rate={load.data?.rate ?? ''}
              answer={routeAnswer}
              mapHeightRem={WIDGET_ROUTE_MAP_REM}
            />
          </div>
        ) : null}
        <FieldCards
          fields={PRIORITY_FIELD_DEFS}
          data={load.data}
          confidence={load.confidence}
          onChange={editField}
          onCommit={commitField}
          flagMissing={load.extracted}
        />
        {message ? (
          <section className="wf-message" aria-label="Driver-ready message">
            <div className="wf-message-head">
              <h2>Driver-ready message</h2>
              {load.refining ? <span className="wf-refining">Refining…</span> : null}
              <button type="button" className="wf-copy" onClick={copy}>
                <Icon name={copied ? 'check' : 'copy'} className="h-3.5 w-3.5" />
                {copied ? 'Copied' : 'Copy'}
              </button>
            </div>
            <DriverMessageText text={message} className="wf-message-text" holeClassName="wf-hole" />
          </section>
        ) : null}
      </div>
      <div className="wf-dock">
        <div ref={transcriptRef} className="wf-transcript" aria-live="polite">
          {transcript ? (
            transcript
          ) : notice !== null ? (
            <span className="wf-dock-notice">
              {notice}
              {showRetry ? (
                <button type="button" className="wf-retry" onClick={retry}>
                  Retry
                </button>
              ) : null}
            </span>
          ) : listening ? (
            'Listening…'
          ) : (
            'Tap the mic to start capturing'
          )}
        </div>
        {orb}
        <div className="wf-dock-side">
          {rcBox}
          {checkIn}
        </div>
      </div>
    </div>
  );
}

function EdgeButton({ side, label, icon, onClick }: { side: 'top' | 'left' | 'right' | 'bottom'; label: string; icon: string; onClick: () => void }): ReactNode {
  return (
    <button type="button" className={`wf-edge wf-edge-${side}`} aria-label={label} onClick={onClick}>
      <Icon name={icon} className="h-4 w-4" />
      <span className="wf-tip" aria-hidden="true">
        {label}
      </span>
    </button>
  );
}
