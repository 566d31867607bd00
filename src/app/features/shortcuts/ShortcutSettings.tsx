// The settings section "Shortcuts & startup": each global shortcut is recorded by pressing
// it, turned off or reset; closing to the tray and starting at sign-in are switched here.
// While a combination is being recorded the global shortcuts are paused, or a combination
// that is already grabbed would never reach this page.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { getAutostart, setAutostart, setCloseToTray } from '../../../core/commands';
import { Icon } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';
import type { ShortcutAction, ShortcutBinding, ShortcutsView } from '../../../core/records';
import { BUTTON_STYLES, SettingsCard, SettingsToggleRow } from '../settings/kit';
import { acceleratorFromKeyEvent, formatAccelerator, MODIFIER_KEYS, platformWords } from './accelerators';
import { getShortcuts, resetShortcuts, setShortcut, setShortcutsPaused } from './shortcutCommands';
import { errorText } from '../../../core/errorText';

type LocalErrors = Partial<Record<ShortcutAction, string>>;

export const TRAY_NOT_SAVED = 'The switch applies until RozevIZ quits, then goes back to what was saved.';

export function ShortcutSettings() {
  const words = platformWords();
  const [view, setView] = useState<ShortcutsView | null>(null);
  const [asked, setAsked] = useState(false);
  const [recording, setRecording] = useState<ShortcutAction | null>(null);
  const [localErrors, setLocalErrors] = useState<LocalErrors>({});
  const [autostart, setAutostartState] = useState<boolean | null>(null);
  const [trayError, setTrayError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    getShortcuts()
      .then((v) => live && setView(v))
      .catch(() => {})
      .finally(() => live && setAsked(true));
    getAutostart()
      .then((on) => live && setAutostartState(typeof on === 'boolean' ? on : null))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  // The pause follows the recording: on while one action records, off whenever it stops
  // recording (commit, Escape, a click, losing the focus) and when the section closes.
  const recordingNow = useRef<ShortcutAction | null>(null);
  useEffect(() => {
    const before = recordingNow.current;
    recordingNow.current = recording;
    if (before === recording) return;
    if (before) void setShortcutsPaused(false);
    if (recording) void setShortcutsPaused(true);
  }, [recording]);
  useEffect(
    () => () => {
      if (recordingNow.current) void setShortcutsPaused(false);
    },
    [],
  );

  const setLocalError = (action: ShortcutAction, message: string | undefined) =>
    setLocalErrors((errors) => ({ ...errors, [action]: message }));

  const begin = (action: ShortcutAction) => {
    setLocalError(action, undefined);
    setRecording(action);
  };

  const commit = async (action: ShortcutAction, accelerator: string | null) => {
    setRecording(null);
    try {
      setView(await setShortcut(action, accelerator));
      setLocalError(action, undefined);
    } catch (err) {
      setLocalError(action, errorText(err));
      getShortcuts().then(setView, () => {});
    }
  };

  const onKeyDown = (action: ShortcutAction, event: KeyboardEvent<HTMLButtonElement>) => {
    if (recording !== action) return;
    event.preventDefault();
    event.stopPropagation();
    if (MODIFIER_KEYS.has(event.key)) return;
    const hasMainModifier = event.ctrlKey || event.altKey || event.metaKey;
    if (event.key === 'Escape' && !hasMainModifier) {
      setRecording(null);
      return;
    }
    if (!hasMainModifier) {
      setLocalError(action, `Include Ctrl, Alt or ${words.superKey} so it doesn't block normal typing.`);
      return;
    }
    void commit(action, acceleratorFromKeyEvent(event.nativeEvent));
  };

  const reset = async () => {
    try {
      setView(await resetShortcuts());
    } catch {
      // The bindings in force stay on screen.
    }
  };

  // The switch shows the value in force. A failed save keeps the new value in force
  // natively for this run, so after a failure the switch asks the native side what holds
  // and says why it was not saved.
  const toggleCloseToTray = async (on: boolean) => {
    setView((v) => v && { ...v, close_to_tray: on });
    setTrayError(null);
    try {
      await setCloseToTray(on);
    } catch (err) {
      let inForce = !on;
      try {
        const fresh = await getShortcuts();
        inForce = fresh.close_to_tray;
        setView(fresh);
      } catch {
        setView((v) => v && { ...v, close_to_tray: inForce });
      }
      setTrayError(inForce === on ? `${errorText(err).replace(/\.$/, '')}. ${TRAY_NOT_SAVED}` : errorText(err));
    }
  };

  const toggleAutostart = async (on: boolean) => {
    setAutostartState(on);
    try {
      await setAutostart(on);
    } catch {
      setAutostartState(!on);
    }
  };

  if (!view) {
    if (!asked) return null;
    return (
      <SettingsCard title="Not available here" description="Shortcuts and startup are part of the desktop app." />
    );
  }

  return (
    <div className="space-y-4">
      <SettingsCard
        title="Keyboard shortcuts"
        description="These work from any app while RozevIZ is running. Click one and press a new combination, or Esc to cancel."
        action={
          <button type="button" className={BUTTON_STYLES.link} onClick={() => void reset()}>
            Reset to defaults
          </button>
        }
      >
        {view.platform_note && (
          <p className="mb-3 select-text whitespace-pre-line rounded-lg border border-amber-400/30 bg-amber-400/10 px-3 py-2.5 text-sm text-amber-200">
            {view.platform_note}
          </p>
        )}
        <ul className="lf-settings-rows">
          {view.bindings.map((binding) => (
            <ShortcutRow
              key={binding.action}
              binding={binding}
              recording={recording === binding.action}
              error={localErrors[binding.action] ?? binding.error}
              superKey={words.superKey}
              onToggleRecording={() => (recording === binding.action ? setRecording(null) : begin(binding.action))}
              onKeyDown={(e) => onKeyDown(binding.action, e)}
              onBlur={() => recording === binding.action && setRecording(null)}
              onTurnOff={() => void commit(binding.action, null)}
            />
          ))}
        </ul>
      </SettingsCard>
      <SettingsCard title="Startup and tray">
        <div className="lf-settings-rows">
          <SettingsToggleRow
            title="Keep running in the tray"
            description="Closing the window hides it, so shortcuts keep working. Quit from the tray icon."
            checked={view.close_to_tray}
            onChange={(on) => void toggleCloseToTray(on)}
          />
          {trayError && (
            <p role="alert" className="-mt-1 text-xs leading-snug text-amber-300">
              {trayError}
            </p>
          )}
          {autostart !== null && (
            <SettingsToggleRow
              title={words.startToggle}
              description="Opens quietly in the tray when you sign in, so shortcuts work right away."
              checked={autostart}
              onChange={(on) => void toggleAutostart(on)}
            />
          )}
        </div>
      </SettingsCard>
    </div>
  );
}

interface ShortcutRowProps {
  binding: ShortcutBinding;
  recording: boolean;
  error: string | null | undefined;
  superKey: 'Win' | 'Cmd';
  onToggleRecording(): void;
  onKeyDown(event: KeyboardEvent<HTMLButtonElement>): void;
  onBlur(): void;
  onTurnOff(): void;
}

function ShortcutRow({ binding, recording, error, superKey, onToggleRecording, onKeyDown, onBlur, onTurnOff }: ShortcutRowProps) {
  const { label, accelerator } = binding;
  const failed = Boolean(error) && !recording;
  const off = accelerator === null && !recording;
  return (
    <li className="lf-settings-row flex items-center justify-between gap-4" data-action={binding.action}>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-slate-100">{label}</div>
        {error && <p className="mt-0.5 text-xs leading-snug text-amber-300">{error}</p>}
      </div>
      <div className="flex shrink-0 items-center gap-1.5">
        <button
          type="button"
          aria-label={`Change shortcut for ${label}`}
          data-state={recording ? 'recording' : failed ? 'failed' : off ? 'off' : 'set'}
          className={joinClasses(
            'min-w-[7.5rem] rounded-lg border px-3 py-1.5 font-mono text-xs transition',
            recording && 'animate-pulse border-accent-400 bg-accent-500/15 text-accent-200',
            failed && 'border-amber-400/40 bg-amber-400/10 text-amber-200',
            off && 'border-dashed border-white/15 text-slate-500',
            !recording && !failed && !off && 'border-white/10 bg-slate-800/80 text-slate-100 hover:border-white/25',
          )}
          onClick={onToggleRecording}
          onKeyDown={onKeyDown}
          onBlur={onBlur}
        >
          {recording ? 'Press keys…' : accelerator ? formatAccelerator(accelerator, superKey) : 'Off'}
        </button>
        {accelerator && !recording ? (
          <button
            type="button"
            title="Turn this shortcut off"
            aria-label={`Turn off shortcut for ${label}`}
            className="flex h-7 w-7 items-center justify-center rounded-md text-slate-500 hover:bg-white/10 hover:text-slate-200"
            onClick={onTurnOff}
          >
            <Icon name="close" className="h-3.5 w-3.5" />
          </button>
        ) : (
          <span className="h-7 w-7" aria-hidden="true" />
        )}
      </div>
    </li>
  );
}
