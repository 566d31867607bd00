// An on/off switch over a real checkbox, which keeps the focus and the role. The thumb
// moves on a spring and stretches a little with its speed; at rest the style sheet
// places it.
import { useEffect, useLayoutEffect, useRef, type AriaRole } from 'react';
import {
  SPRING_PRESETS,
  advanceSpring,
  fixed,
  prefersReducedMotion,
  presetSpring,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from '../../core/motion';

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
  role?: AriaRole;
  'aria-label'?: string;
  'aria-labelledby'?: string;
}

const THUMB_TRAVEL_REM = 1.1;

/** The thumb's transform while its spring moves; none at rest. */
export function thumbTransform(spring: Spring, reduced: boolean): string {
  if (springAtRest(spring)) return '';
  const stretch = reduced ? 1 : 1 + Math.min(Math.abs(spring.v) * 0.012, 0.18);
  return `translateX(${fixed(THUMB_TRAVEL_REM * spring.x, 4)}rem) scaleX(${fixed(stretch, 4)})`;
}

function useThumbSpring(checked: boolean) {
  const thumb = useRef<HTMLSpanElement>(null);
  const motion = useRef<{ spring: Spring; animation: Animation } | null>(null);
  useLayoutEffect(() => {
    const target = checked ? 1 : 0;
    if (!motion.current) {
      const spring = presetSpring(target, SPRING_PRESETS.thumb);
      motion.current = {
        spring,
        animation: {
          frame: (dt) => advanceSpring(spring, dt),
          render: () => {
            if (thumb.current) thumb.current.style.transform = thumbTransform(spring, prefersReducedMotion());
          },
          done: () => springAtRest(spring),
        },
      };
      return;
    }
    motion.current.spring.t = target;
    startAnimation(motion.current.animation);
  }, [checked]);
  useEffect(
    () => () => {
      if (motion.current) stopAnimation(motion.current.animation);
    },
    [],
  );
  return thumb;
}

export function ToggleSwitch({ checked, onChange, disabled = false, id, role, ...aria }: ToggleSwitchProps) {
  const thumb = useThumbSpring(checked);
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
        ref={thumb}
        aria-hidden="true"
        className={`pointer-events-none absolute left-[0.2rem] top-[0.2rem] h-[1.1rem] w-[1.1rem] rounded-full bg-white shadow-md ${
          checked ? 'translate-x-[1.1rem]' : 'translate-x-0'
        }`}
      />
    </span>
  );
}
