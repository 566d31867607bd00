// The small kit every settings section is built from, so that sections written by
// different features read as one page: cards, rows, switches, choices, disclosures,
// status pills, labelled fields and the button looks.
import { useId, useState, type ReactNode } from 'react';
import { Icon, type IconProps } from '../../../core/Icon';
import { joinClasses } from '../../../core/joinClasses';
import { useHeightAnimation } from '../../../core/useHeightAnimation';
import { ToggleSwitch } from '../../components/ToggleSwitch';
import './settings.css';

const BUTTON_BASE =
  'inline-flex items-center justify-center gap-2 rounded-lg text-sm transition disabled:cursor-not-allowed disabled:opacity-40';

export const BUTTON_STYLES = Object.freeze({
  primary: `${BUTTON_BASE} bg-accent-500 px-4 py-2 font-semibold text-accent-ink shadow-lg shadow-accent-500/20 hover:bg-accent-400 disabled:pointer-events-none`,
  secondary: `${BUTTON_BASE} border border-white/10 bg-slate-800/80 px-4 py-2 font-medium text-slate-200 hover:border-white/20 hover:bg-slate-700/80`,
  danger: `${BUTTON_BASE} border border-red-400/40 bg-red-500/15 px-4 py-2 font-semibold text-red-300 hover:bg-red-500/25 hover:text-red-200`,
  link: 'text-xs text-slate-400 underline-offset-4 hover:text-slate-200 hover:underline disabled:cursor-not-allowed disabled:opacity-40',
});

export type ButtonStyle = keyof typeof BUTTON_STYLES;

export interface SettingsCardProps {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  tone?: 'danger' | (string & {});
  children?: ReactNode;
}

export function SettingsCard({ title, description, action, tone, children }: SettingsCardProps) {
  const titleId = useId();
  const hasHeader = Boolean(title) || Boolean(action);
  // The glass surface's colours without its backdrop blur: the settings page is opaque, so
  // the blur showed nothing, but it was drawn again for every frame of a capture beneath.
  return (
    <section
      aria-labelledby={title ? titleId : undefined}
      data-tone={tone}
      className={joinClasses(
        'rounded-2xl border p-5',
        tone === 'danger' ? 'border-red-500/20 bg-red-500/[0.06]' : 'border-white/[0.06] bg-[rgba(30,41,59,.55)] shadow-[0_10px_30px_-12px_rgba(0,0,0,.55)]',
      )}
    >
      {hasHeader && (
        <header className={joinClasses('flex items-start justify-between gap-4', children != null && 'mb-4')}>
          <div className="min-w-0">
            {title && (
              <h3 id={titleId} className="text-sm font-semibold text-slate-100">
                {title}
              </h3>
            )}
            {description && <p className="mt-1 text-sm leading-relaxed text-slate-400">{description}</p>}
          </div>
          {action && <div className="shrink-0">{action}</div>}
        </header>
      )}
      {children}
    </section>
  );
}

export interface SettingsRowProps {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

/** Rows placed together inside `lf-settings-rows` are separated by hairlines. */
export function SettingsRow({ title, description, children }: SettingsRowProps) {
  return (
    <div className="lf-settings-row flex flex-wrap items-center justify-between gap-x-6 gap-y-3">
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-slate-100">{title}</div>
        {description && <p className="mt-0.5 text-sm leading-relaxed text-slate-400">{description}</p>}
      </div>
      {children != null && <div className="shrink-0">{children}</div>}
    </div>
  );
}

export interface SettingsToggleRowProps {
  title: ReactNode;
  description?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

export function SettingsToggleRow({ title, description, checked, onChange, disabled = false }: SettingsToggleRowProps) {
  const titleId = useId();
  const descriptionId = useId();
  return (
    <label
      className={joinClasses(
        'lf-settings-row flex items-center justify-between gap-6',
        disabled ? 'pointer-events-none opacity-50' : 'cursor-pointer',
      )}
      aria-disabled={disabled || undefined}
    >
      <span className="min-w-0 flex-1">
        <span id={titleId} className="block text-sm font-medium text-slate-100">
          {title}
        </span>
        {description && (
          <span id={descriptionId} className="mt-0.5 block text-sm leading-relaxed text-slate-400">
            {description}
          </span>
        )}
      </span>
      <ToggleSwitch
        role="switch"
        checked={checked}
        onChange={onChange}
        disabled={disabled}
        aria-labelledby={titleId}
        {...(description ? { 'aria-describedby': descriptionId } : {})}
      />
    </label>
  );
}

export interface ChoiceOption<V extends string = string> {
  id: V;
  label: ReactNode;
  icon?: IconProps['name'];
  hint?: ReactNode;
}

export interface ChoiceGroupProps<V extends string = string> {
  label: string;
  value: V;
  options: readonly ChoiceOption<V>[];
  onChange: (id: V) => void;
}

export function ChoiceGroup<V extends string = string>({ label, value, options, onChange }: ChoiceGroupProps<V>) {
  const name = useId();
  return (
    <div role="radiogroup" aria-label={label} className="grid gap-2 sm:grid-cols-2">
      {options.map((option) => {
        const selected = option.id === value;
        return (
          <label
            key={option.id}
            className={joinClasses(
              'relative flex cursor-pointer flex-col gap-1 rounded-xl border p-3 transition-colors',
              'focus-within:outline focus-within:outline-2 focus-within:outline-offset-2 focus-within:outline-accent-500',
              selected
                ? 'border-accent-400/50 bg-accent-500/10'
                : 'border-white/[0.08] bg-slate-900/40 hover:border-white/15 hover:bg-slate-800/50',
            )}
          >
            <input
              type="radio"
              name={name}
              value={option.id}
              checked={selected}
              onChange={() => onChange(option.id)}
              className="sr-only"
            />
            <span className="flex items-center gap-2 text-sm font-medium text-slate-100">
              {option.icon && (
                <Icon name={option.icon} className={joinClasses('h-4 w-4', selected ? 'text-accent-300' : 'text-slate-400')} />
              )}
              <span className="flex-1">{option.label}</span>
              <span
                aria-hidden="true"
                className={joinClasses(
                  'flex h-4 w-4 items-center justify-center rounded-full border',
                  selected ? 'border-accent-400 bg-accent-500 text-accent-ink' : 'border-white/20',
                )}
              >
                {selected && <Icon name="check" className="lf-mark-pop h-3 w-3" strokeWidth={3} />}
              </span>
            </span>
            {option.hint && <span className="text-xs leading-relaxed text-slate-400">{option.hint}</span>}
          </label>
        );
      })}
    </div>
  );
}

export interface DisclosureProps {
  label: ReactNode;
  children?: ReactNode;
}

export function Disclosure({ label, children }: DisclosureProps) {
  const [open, setOpen] = useState(false);
  const { outer, inner } = useHeightAnimation<HTMLDivElement, HTMLDivElement>(open);
  const contentId = useId();
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={contentId}
        className="inline-flex items-center gap-1.5 rounded text-sm font-medium text-slate-300 hover:text-slate-100"
        onClick={() => setOpen((was) => !was)}
      >
        <Icon
          name="chevron-right"
          className={joinClasses('lf-motion-safe h-4 w-4 transition-transform duration-200', open && 'rotate-90')}
        />
        {label}
      </button>
      <div ref={outer} id={contentId}>
        <div ref={inner} className="pt-3">
          {children}
        </div>
      </div>
    </div>
  );
}

export type StatusTone = 'live' | 'busy' | 'warn' | 'error' | (string & {});

const STATUS_TONES: Record<string, { pill: string; dot: string }> = {
  live: { pill: 'border-emerald-400/30 bg-emerald-500/10 text-emerald-300', dot: 'bg-emerald-400 lf-pulse-2s' },
  busy: { pill: 'border-slate-400/25 bg-slate-400/10 text-slate-300', dot: 'bg-slate-300 lf-pulse-1200' },
  warn: { pill: 'border-amber-400/30 bg-amber-500/10 text-amber-300', dot: 'bg-amber-400' },
  error: { pill: 'border-red-400/30 bg-red-500/10 text-red-300', dot: 'bg-red-400' },
};
const NEUTRAL_TONE = { pill: 'border-white/10 bg-white/5 text-slate-400', dot: 'bg-slate-500' };

export function StatusBadge({ tone, children }: { tone?: StatusTone; children?: ReactNode }) {
  const look = (tone && STATUS_TONES[tone]) || NEUTRAL_TONE;
  return (
    <span
      data-tone={tone}
      className={joinClasses('inline-flex items-center gap-1.5 rounded-full border px-2 py-0.5 text-xs font-medium', look.pill)}
    >
      <span aria-hidden="true" className={joinClasses('h-1.5 w-1.5 rounded-full', look.dot)} />
      {children}
    </span>
  );
}

export interface SettingsFieldProps {
  id: string;
  label: ReactNode;
  children?: ReactNode;
}

export function SettingsField({ id, label, children }: SettingsFieldProps) {
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-xs font-medium text-slate-300">
        {label}
      </label>
      {children}
    </div>
  );
}

/** The look of text inputs on the settings page. */
export const SETTINGS_INPUT =
  'block w-full rounded-lg border border-white/10 bg-slate-950/60 px-3 py-2 text-sm text-slate-100 placeholder:text-slate-400 ' +
  'hover:border-white/20 focus:border-accent-400/70 focus:outline-none focus:ring-2 focus:ring-accent-400/20';
