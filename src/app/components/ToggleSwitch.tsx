// An on/off switch over a real checkbox, which keeps the focus and the role.
import type { AriaRole } from 'react';

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
  role?: AriaRole;
  'aria-label'?: string;
  'aria-labelledby'?: string;
}

export function ToggleSwitch({ checked, onChange, disabled = false, id, role, ...aria }: ToggleSwitchProps) {
  return (
    <span className={`relative inline-flex h-6 w-[2.6rem] shrink-0 ${disabled ? 'opacity-50' : ''}`}>
      <input
        id={id}
        type="checkbox"
        role={role}
        className="peer absolute inset-0 z-10 m-0 h-full w-full cursor-pointer opacity-0 disabled:cursor-not-allowed"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
        {...aria}
      />
      <span
        aria-hidden="true"
        className={`lf-motion-safe absolute inset-0 rounded-full border transition-colors duration-200 peer-focus-visible:ring-2 peer-focus-visible:ring-accent-400/60 ${
          checked ? 'border-accent-400/60 bg-accent-500' : 'border-white/10 bg-slate-700/80'
        }`}
      />
      <span
        aria-hidden="true"
        className={`lf-motion-safe pointer-events-none absolute left-[0.2rem] top-[0.2rem] h-[1.1rem] w-[1.1rem] rounded-full bg-white shadow-md transition-transform duration-200 ease-[cubic-bezier(0.3,1.3,0.5,1)] ${
          checked ? 'translate-x-[1.1rem]' : 'translate-x-0'
        }`}
      />
    </span>
  );
}
