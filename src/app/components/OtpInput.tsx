// The boxed code input: one real, invisible text input over a row of boxes that show its
// digits. A complete code closes the boxes into one bar; a confirmed one fills the bar
// with the accent and says so.
import { useEffect, useRef, useState, type ClipboardEvent, type ChangeEvent } from 'react';
import './dialogs.css';

export type OtpStatus = 'idle' | 'rejected' | 'verified';

export interface OtpInputProps {
  id?: string;
  length: number;
  value: string;
  onChange: (value: string) => void;
  onComplete?: (value: string) => void;
  status?: OtpStatus;
  verifiedLabel?: string;
  readOnly?: boolean;
  autoFocus?: boolean;
  /** Id of the element that describes the input (an error line, say). */
  describedBy?: string;
  'aria-label'?: string;
}

const GAP_PX = 8;
const MAX_BOX_PX = 48;
const RADIUS_PX = 12;
const MERGE_DELAY_MS = 250;
// The theme's accent, as channels: rgb(var(--lf-accent-500) / alpha).
const BOX_BACKGROUND = '#080e20';

function digitsOf(text: string, length: number): string {
  return text.replace(/\D/g, '').slice(0, length);
}

export function OtpInput({
  id,
  length,
  value,
  onChange,
  onComplete,
  status = 'idle',
  verifiedLabel = 'Verified',
  readOnly = false,
  autoFocus = false,
  describedBy,
  'aria-label': ariaLabel,
}: OtpInputProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  const [merged, setMerged] = useState(false);
  // Each box's digit drops in again whenever it becomes new or different.
  const generations = useRef<number[]>([]);
  const previous = useRef('');
  const verified = status === 'verified';
  const complete = value.length === length && status !== 'rejected';
  const locked = readOnly || verified;

  for (let i = 0; i < length; i += 1) {
    if (value[i] !== undefined && value[i] !== previous.current[i]) {
      generations.current[i] = (generations.current[i] ?? 0) + 1;
    }
  }
  previous.current = value;

  useEffect(() => {
    if (!complete) {
      setMerged(false);
      return undefined;
    }
    const timer = window.setTimeout(() => setMerged(true), MERGE_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [complete]);

  useEffect(() => {
    if (autoFocus) inputRef.current?.focus();
  }, [autoFocus]);

  const commit = (next: string) => {
    if (next === value) return;
    onChange(next);
    if (next.length === length && value.length !== length) onComplete?.(next);
  };

  const onInputChange = (event: ChangeEvent<HTMLInputElement>) => {
    commit(digitsOf(event.target.value, length));
  };

  // Pasted text is cleaned before it is cut to length: "1234-5678" is eight digits, not
  // the first eight characters the field's own length limit would keep.
  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    if (locked) return;
    const pasted = event.clipboardData.getData('text').replace(/\D/g, '');
    if (!pasted) return;
    const input = event.currentTarget;
    const start = input.selectionStart ?? value.length;
    const end = input.selectionEnd ?? value.length;
    commit(digitsOf(value.slice(0, start) + pasted + value.slice(end), length));
  };

  // Typing always goes to the end of the code, where the highlighted box is.
  const caretToEnd = () => {
    const input = inputRef.current;
    if (input) window.requestAnimationFrame(() => input.setSelectionRange(input.value.length, input.value.length));
  };

  const active = complete ? -1 : Math.min(value.length, length - 1);
  // A confirmed code closes into the bar at once, whatever the merge delay had reached.
  const m = merged || verified ? 1 : 0;
  const inner = `${RADIUS_PX * (1 - m)}px`;

  return (
    <div className="relative w-full select-none">
      <div className="flex h-[52px] w-full justify-center" style={{ gap: `${GAP_PX * (1 - m)}px`, transition: 'gap 260ms cubic-bezier(0.3, 1.2, 0.5, 1)' }}>
        {Array.from({ length }, (_, i) => {
          const digit = value[i];
          const highlighted = focused && i === active && !locked;
          const first = i === 0;
          const last = i === length - 1;
          const outline = `rgba(148, 163, 184, ${(0.18 * (1 - m) * (highlighted ? 0 : 1)).toFixed(3)})`;
          const shadows = [`inset 0 0 0 1px ${outline}`];
          if (highlighted) shadows.push('inset 0 0 0 1px rgb(var(--lf-accent-500))', '0 0 0 3px rgb(var(--lf-accent-500) / 0.18)');
          return (
            <div
              key={i}
              data-otp-box={i}
              className="lf-motion-safe relative flex items-center justify-center font-mono text-2xl font-semibold text-slate-50"
              style={{
                flex: `0 1 ${MAX_BOX_PX}px`,
                minWidth: 0,
                marginRight: m === 1 && !last ? -1 : 0,
                borderTopLeftRadius: first ? RADIUS_PX : inner,
                borderBottomLeftRadius: first ? RADIUS_PX : inner,
                borderTopRightRadius: last ? RADIUS_PX : inner,
                borderBottomRightRadius: last ? RADIUS_PX : inner,
                backgroundColor: verified ? 'rgb(var(--lf-accent-500))' : BOX_BACKGROUND,
                boxShadow: shadows.join(', '),
                transition:
                  'border-radius 260ms ease, background-color 320ms ease, box-shadow 160ms ease, margin 260ms ease',
              }}
            >
              {digit !== undefined && (
                // The fade sits outside the drop: an animation's end state would win over it.
                <span style={{ opacity: verified ? 0 : 1, transition: 'opacity 200ms ease' }}>
                  <span key={generations.current[i]} className="lf-otp-drop inline-block">
                    {digit}
                  </span>
                </span>
              )}
              {digit === undefined && highlighted && (
                <span aria-hidden="true" className="lf-otp-caret h-6 w-0.5 rounded-full bg-accent-400" />
              )}
            </div>
          );
        })}
      </div>
      <div
        aria-live="polite"
        className="lf-motion-safe pointer-events-none absolute inset-0 flex items-center justify-center gap-2 text-base font-semibold text-accent-ink"
        style={{
          opacity: verified ? 1 : 0,
          transform: verified ? 'none' : 'translateY(8px)',
          transition: 'opacity 220ms ease 120ms, transform 280ms cubic-bezier(0.3, 1.3, 0.5, 1) 80ms',
        }}
      >
        {verified && (
          <>
            <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="3" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
              <path d="M5 12.5l4.5 4.5L19 7.5" />
            </svg>
            <span>{verifiedLabel}</span>
          </>
        )}
      </div>
      <input
        ref={inputRef}
        id={id}
        className="absolute inset-0 h-full w-full cursor-text border-0 bg-transparent text-transparent opacity-0 outline-none"
        style={{ caretColor: 'transparent' }}
        type="text"
        inputMode="numeric"
        autoComplete="one-time-code"
        maxLength={length}
        value={value}
        readOnly={locked}
        aria-invalid={status === 'rejected'}
        aria-label={ariaLabel}
        aria-describedby={describedBy}
        onChange={onInputChange}
        onPaste={onPaste}
        onFocus={() => {
          setFocused(true);
          caretToEnd();
        }}
        onClick={caretToEnd}
        onBlur={() => setFocused(false)}
      />
    </div>
  );
}
