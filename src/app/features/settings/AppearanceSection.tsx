// The appearance section: the accent colour, from a preset, the colour picker or a hex
// text. Every change reaches the widget and the call popup at once.
import { ACCENT_PRESETS } from '../../../core/accent';
import { accentStore } from '../../../core/accentStore';
import { Icon } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';
import { AccentHexField } from './AccentHexField';
import { SettingsCard } from './kit';

export function AppearanceSection() {
  const accent = accentStore((s) => s.accent);
  const setAccent = accentStore((s) => s.setAccent);
  return (
    <div className="space-y-4">
      <SettingsCard
        title="Accent colour"
        description="Changes the app and the widget. Very dark or very pale colours are eased toward something readable on the dark background."
        action={
          <span className="font-mono text-xs uppercase tracking-wide text-slate-400" data-testid="accent-value">
            {accent}
          </span>
        }
      >
        <div className="flex flex-wrap items-center gap-3">
          {ACCENT_PRESETS.map((preset) => {
            const chosen = preset.hex === accent;
            return (
              <button
                key={preset.id}
                type="button"
                title={preset.label}
                aria-label={preset.label}
                aria-pressed={chosen}
                className={joinClasses(
                  'flex h-9 w-9 items-center justify-center rounded-full ring-offset-2 ring-offset-slate-900',
                  chosen ? 'ring-2 ring-white/80' : 'ring-1 ring-white/10 hover:ring-white/40',
                )}
                style={{ backgroundColor: preset.hex }}
                onClick={() => setAccent(preset.hex)}
              >
                {chosen && <Icon name="check" strokeWidth={3} className="lf-mark-pop h-4 w-4 text-slate-950/80" />}
              </button>
            );
          })}
          <span className="mx-1 h-6 w-px bg-white/10" aria-hidden="true" />
          <label
            title="Pick any colour"
            className="lf-color-picker relative flex h-9 w-9 cursor-pointer items-center justify-center overflow-hidden rounded-full ring-1 ring-white/15 hover:ring-white/40"
            style={{ backgroundColor: accent }}
          >
            <input
              type="color"
              aria-label="Pick any colour"
              value={accent}
              onChange={(event) => setAccent(event.target.value)}
              className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
            />
            <Icon name="palette" className="pointer-events-none h-4 w-4 text-slate-950/70" />
          </label>
        </div>
        <div className="mt-4">
          <AccentHexField />
        </div>
      </SettingsCard>
    </div>
  );
}
