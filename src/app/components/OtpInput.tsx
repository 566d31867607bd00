// The boxed code input: one real, invisible text input over a row of boxes that show its
// digits. A complete code closes the boxes into one bar; a confirmed one fills the bar
// with the accent and says so. Every movement is a spring, drawn on the shared frame.
import { useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type ChangeEvent } from 'react';
import {
  advanceSpring,
  clamp,
  createSpring,
  fixed,
  snapSpring,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from '../../core/motion';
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
const DROP_FROM_PX = -14;
const BOX_BACKGROUND: readonly [number, number, number] = [8, 14, 32]; // #080e20
const SLATE = '148, 163, 184';

/** Left edge and width of each box for a row `rowWidth` wide, merged by `m` (0..1). */
export function otpBoxLayout(rowWidth: number, count: number, m: number): { left: number; width: number }[] {
  const w = Math.max(0, Math.min(MAX_BOX_PX, (rowWidth - GAP_PX * (count - 1)) / count));
  const g = GAP_PX * (1 - m);
  const start = (rowWidth - (w * count + g * (count - 1))) / 2;
  return Array.from({ length: count }, (_, i) => ({
    left: start + i * (w + g),
    width: i === count - 1 ? w : w + GAP_PX * m + 1,
  }));
}

/** The theme's accent as channels, read from the page's theme variables. */
function accentChannels(): [number, number, number] {
  const raw = getComputedStyle(document.documentElement).getPropertyValue('--lf-accent-500').trim();
  const parts = raw.split(/\s+/).map(Number);
  return parts.length === 3 && parts.every(Number.isFinite) ? (parts as [number, number, number]) : [153, 95, 255];
}

interface BoxSprings {
  drop: Spring;
  opacity: Spring;
  highlight: Spring;
}

/** The springs of one code input and how they paint its boxes. */
class OtpMotion implements Animation {
  boxes: BoxSprings[] = [];
  readonly merge = createSpring(0, 260, 24);
  readonly verified = createSpring(0, 220, 28);
  row: HTMLElement | null = null;
  label: HTMLElement | null = null;
  private accent: [number, number, number] = [153, 95, 255];

  resize(count: number, value: string) {
    while (this.boxes.length < count) {
      const has = value[this.boxes.length] !== undefined;
      this.boxes.push({ drop: createSpring(0, 520, 16), opacity: createSpring(has ? 1 : 0, 400, 28), highlight: createSpring(0, 300, 26) });
    }
    this.boxes.length = count;
  }

  kick() {
    this.accent = accentChannels();
    startAnimation(this);
  }

  frame(dt: number) {
    for (const b of this.boxes) {
      advanceSpring(b.drop, dt);
      advanceSpring(b.opacity, dt);
      advanceSpring(b.highlight, dt);
    }
    advanceSpring(this.merge, dt);
    advanceSpring(this.verified, dt);
  }

  done() {
    return (
      springAtRest(this.merge) &&
      springAtRest(this.verified) &&
      this.boxes.every((b) => springAtRest(b.drop, 0.01) && springAtRest(b.opacity) && springAtRest(b.highlight))
    );
  }

  render() {
    const row = this.row;
    if (!row) return;
    const m = clamp(this.merge.x, 0, 1);
    const v = clamp(this.verified.x, 0, 1);
    const [ar, ag, ab] = this.accent;
    const layout = otpBoxLayout(row.clientWidth, this.boxes.length, m);
    const inner = `${fixed(RADIUS_PX * (1 - m), 2)}px`;
    const [br, bg, bb] = BOX_BACKGROUND;
    const fill =
      v > 0.01
        ? `rgb(${Math.round(br + (ar - br) * v)}, ${Math.round(bg + (ag - bg) * v)}, ${Math.round(bb + (ab - bb) * v)})`
        : `rgb(${br}, ${bg}, ${bb})`;
    row.querySelectorAll<HTMLElement>('[data-otp-box]').forEach((box) => {
      const i = Number(box.dataset.otpBox);
      const springs = this.boxes[i];
      const place = layout[i];
      if (!springs || !place) return;
      const h = clamp(springs.highlight.x, 0, 1);
      const first = i === 0;
      const last = i === this.boxes.length - 1;
      box.style.left = `${fixed(place.left, 2)}px`;
      box.style.width = `${fixed(place.width, 2)}px`;
      box.style.borderTopLeftRadius = first ? `${RADIUS_PX}px` : inner;
      box.style.borderBottomLeftRadius = first ? `${RADIUS_PX}px` : inner;
      box.style.borderTopRightRadius = last ? `${RADIUS_PX}px` : inner;
      box.style.borderBottomRightRadius = last ? `${RADIUS_PX}px` : inner;
      box.style.backgroundColor = fill;
      const shadows = [`inset 0 0 0 1px rgba(${SLATE}, ${fixed(0.18 * (1 - m) * (1 - h), 3)})`];
      if (h > 0.01) {
        shadows.push(`inset 0 0 0 1px rgba(${ar}, ${ag}, ${ab}, ${fixed(h, 3)})`, `0 0 0 3px rgba(${ar}, ${ag}, ${ab}, ${fixed(0.18 * h, 3)})`);
      }
      box.style.boxShadow = shadows.join(', ');
      const digit = box.querySelector<HTMLElement>('[data-otp-digit]');
      if (digit) {
        digit.style.opacity = fixed(clamp(springs.opacity.x, 0, 1) * (1 - v), 3);
        digit.style.transform = `translateY(${fixed(springs.drop.x, 2)}px)`;
      }
    });
    if (this.label) {
      this.label.style.opacity = fixed(clamp(1.6 * v - 0.5, 0, 1), 3);
      this.label.style.transform = `translateY(${fixed(8 * (1 - v), 2)}px)`;
    }
  }
}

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
  const rowRef = useRef<HTMLDivElement>(null);
  const labelRef = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState(false);
  const motion = useRef<OtpMotion | null>(null);
  motion.current ??= new OtpMotion();
  const previous = useRef<string | null>(null);
  const verified = status === 'verified';
  const complete = value.length === length && status !== 'rejected';
  const locked = readOnly || verified;
  const active = complete ? -1 : Math.min(value.length, length - 1);

  // The springs follow the value, the focus and the status; the frame loop draws them.
  useLayoutEffect(() => {
    const mo = motion.current!;
    mo.row = rowRef.current;
    mo.label = labelRef.current;
    mo.resize(length, value);
    const before = previous.current;
    previous.current = value;
    mo.boxes.forEach((box, i) => {
      const digit = value[i];
      if (before !== null && digit !== undefined && digit !== before[i]) {
        // A new or changed digit drops in from above.
        snapSpring(box.drop, DROP_FROM_PX);
        box.drop.t = 0;
        snapSpring(box.opacity, 0);
        box.opacity.t = 1;
      } else if (digit === undefined) {
        box.opacity.t = 0;
      }
      box.highlight.t = focused && i === active && !locked ? 1 : 0;
    });
    mo.verified.t = verified ? 1 : 0;
    mo.kick();
    mo.render();
  }, [value, length, focused, active, locked, verified]);

  // The row merges a moment after the code is complete, and opens at once when it is not.
  const merged = complete || verified;
  useEffect(() => {
    const mo = motion.current!;
    const aim = (target: 0 | 1) => {
      mo.merge.t = target;
      if (rowRef.current) rowRef.current.dataset.merge = target ? 'closed' : 'open';
      mo.kick();
    };
    if (!merged) {
      aim(0);
      return undefined;
    }
    const timer = window.setTimeout(() => aim(1), verified ? 0 : MERGE_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [merged, verified]);

  // A change of the row's width lays the boxes out again.
  useEffect(() => {
    const row = rowRef.current;
    if (!row || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => motion.current?.render());
    observer.observe(row);
    return () => observer.disconnect();
  }, []);

  useEffect(() => () => stopAnimation(motion.current!), []);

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

  return (
    <div className="relative w-full select-none">
      <div ref={rowRef} className="relative h-[52px] w-full" data-merge="open">
        {Array.from({ length }, (_, i) => {
          const digit = value[i];
          return (
            <div
              key={i}
              data-otp-box={i}
              className="absolute inset-y-0 flex items-center justify-center font-mono text-2xl font-semibold text-slate-50"
            >
              {digit !== undefined && (
                <span data-otp-digit="" className="inline-block">
                  {digit}
                </span>
              )}
              {digit === undefined && focused && i === active && !locked && (
                <span aria-hidden="true" className="lf-otp-caret h-6 w-0.5 rounded-full bg-accent-400" />
              )}
            </div>
          );
        })}
      </div>
      <div
        ref={labelRef}
        aria-live="polite"
        className="pointer-events-none absolute inset-0 flex items-center justify-center gap-2 text-base font-semibold text-accent-ink"
        style={{ opacity: 0 }}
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
