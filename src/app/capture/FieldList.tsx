// The load's fields as rows in three groups: missing key fields (only once a call is
// done), the filled fields, and the empty rest behind a toggle. A field stays in its
// group while it is being edited, so a row does not jump away under the typing.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Icon } from '../../core/Icon';
import {
  CONFIDENCE_TONE_CLASS,
  REQUIRED_FIELDS,
  confidenceTone,
  isLowConfidence,
  isNonBlank,
  type FieldDef,
} from '../../core/fields';
import type { ConfidenceMap } from '../../core/records';
import { missingPromptText } from './fieldFacts';

export const LOW_CONFIDENCE_TEXT = 'Low confidence, check this';

export interface FieldListProps {
  fields: readonly FieldDef[];
  data: Readonly<Record<string, string>> | null;
  confidence: ConfidenceMap;
  onChange: (key: string, value: string) => void;
  onCommit: (key: string) => void;
  flagMissing: boolean;
  focusRequest: { key: string; seq: number } | null;
}

function ConfidenceBadge({ value }: { value: number }) {
  return (
    <span className={`lf-conf ${CONFIDENCE_TONE_CLASS[confidenceTone(value)]} rounded px-1.5 py-0.5 text-[11px] font-semibold`}>
      {Math.round(value * 100)}%
    </span>
  );
}

// A value wraps onto more lines instead of being cut: the box grows with its text, and
// with every change of its width.
function useGrowToFit(ref: RefObject<HTMLTextAreaElement>, value: string) {
  const fit = () => {
    const box = ref.current;
    if (!box) return;
    box.style.height = 'auto';
    box.style.height = `${box.scrollHeight}px`;
  };
  useLayoutEffect(fit, [value]);
  useEffect(() => {
    const box = ref.current;
    if (!box || typeof ResizeObserver === 'undefined') return undefined;
    let width = box.clientWidth;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === width) return;
      width = box.clientWidth;
      fit();
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
}

function FieldRow({
  def,
  value,
  confidence,
  onChange,
  onFocus,
  onBlur,
}: {
  def: FieldDef;
  value: string;
  confidence: number | undefined;
  onChange: (value: string) => void;
  onFocus: () => void;
  onBlur: () => void;
}) {
  const filled = isNonBlank(value);
  const review = isLowConfidence(value, confidence);
  const box = useRef<HTMLTextAreaElement>(null);
  useGrowToFit(box, value);
  // Label and value side by side while the row has room for both; in a narrow column the
  // value drops under its label and keeps the row's whole width.
  return (
    <li
      className="lf-field-row flex flex-wrap items-start gap-x-2 gap-y-0.5 rounded-lg border border-white/5 bg-slate-900/50 px-3 py-2"
      data-field={def.key}
    >
      <span className="flex shrink-0 grow-0 basis-36 items-center gap-1.5 pt-1">
        {review ? (
          <span className="lf-review-flag text-amber-300" title={LOW_CONFIDENCE_TEXT} aria-label={LOW_CONFIDENCE_TEXT} role="img">
            <Icon name="triangle-alert" className="h-3.5 w-3.5" />
          </span>
        ) : null}
        <label htmlFor={`lf-field-${def.key}`} className="text-xs font-medium text-slate-400">
          {def.label}
        </label>
      </span>
      <span className="flex min-w-[12rem] flex-1 items-start gap-2">
        <textarea
          ref={box}
          id={`lf-field-${def.key}`}
          rows={1}
          className="lf-field-value min-w-0 flex-1 resize-none overflow-hidden break-words rounded bg-transparent px-1 py-0.5 text-sm leading-5 text-slate-100 outline-none placeholder:text-slate-400 focus:bg-slate-800"
          value={value}
          placeholder={def.placeholder}
          onChange={(e) => onChange(e.target.value.replace(/\r?\n/g, ' '))}
          // One line of data: Enter does not start a new line.
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.preventDefault();
          }}
          onFocus={onFocus}
          onBlur={onBlur}
        />
        {filled && typeof confidence === 'number' && confidence > 0 ? (
          <span className="pt-0.5">
            <ConfidenceBadge value={confidence} />
          </span>
        ) : null}
        {filled ? <Icon name="check" className="mt-1.5 h-3.5 w-3.5 shrink-0 text-emerald-400" /> : null}
      </span>
    </li>
  );
}

export function MissingFieldPrompt({ field, onAdd }: { field: FieldDef; onAdd: (key: string) => void }) {
  return (
    <li>
      <button
        type="button"
        className="lf-missing-prompt flex w-full items-center gap-2 rounded-lg border border-dashed border-amber-400/40 px-3 py-2 text-left text-sm text-amber-200 hover:bg-amber-400/5"
        onClick={() => onAdd(field.key)}
      >
        <Icon name="circle-dashed" className="h-4 w-4" />
        <span className="flex-1">{missingPromptText(field.key)}</span>
        <Icon name="plus-circle" className="h-4 w-4" />
      </button>
    </li>
  );
}

function focusInput(key: string) {
  const input = document.getElementById(`lf-field-${key}`);
  if (!input) return;
  input.focus({ preventScroll: true });
  const smooth = !(typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  input.scrollIntoView?.({ block: 'nearest', behavior: smooth ? 'smooth' : 'auto' });
}

export function FieldList({ fields, data, confidence, onChange, onCommit, flagMissing, focusRequest }: FieldListProps) {
  const [showEmpty, setShowEmpty] = useState(false);
  const [editing, setEditing] = useState<Record<string, boolean>>({});
  const [opened, setOpened] = useState<Record<string, boolean>>({});
  const pendingFocus = useRef<string | null>(null);
  const lastSeq = useRef<number | null>(null);

  useEffect(() => {
    if (pendingFocus.current) {
      focusInput(pendingFocus.current);
      pendingFocus.current = null;
    }
  });

  useEffect(() => {
    if (!focusRequest || focusRequest.seq === lastSeq.current) return;
    lastSeq.current = focusRequest.seq;
    const { key } = focusRequest;
    if (!isNonBlank(data?.[key]) && REQUIRED_FIELDS.includes(key as never) && flagMissing) {
      pendingFocus.current = key;
      setOpened((o) => ({ ...o, [key]: true }));
    } else {
      focusInput(key);
    }
  }, [focusRequest, data, flagMissing]);

  if (!data) {
    return (
      <div className="lf-fields-empty rounded-xl border border-white/5 p-6 text-center">
        <p className="text-sm font-semibold text-slate-200">The load fills in here</p>
        <p className="mt-1 text-xs text-slate-400">Pickup, delivery, rate and the rest show up as the broker says them.</p>
      </div>
    );
  }

  const isFilled = (key: string) => (key in editing ? (editing[key] as boolean) : isNonBlank(data[key]));
  const isMissing = (key: string) => flagMissing && REQUIRED_FIELDS.includes(key as never) && !isFilled(key);
  const missing = fields.filter((d) => isMissing(d.key));
  const filled = fields.filter((d) => isFilled(d.key));
  const rest = fields.filter((d) => !isFilled(d.key) && !isMissing(d.key));

  const row = (def: FieldDef) => (
    <FieldRow
      key={def.key}
      def={def}
      value={data[def.key] ?? ''}
      confidence={confidence[def.key as keyof ConfidenceMap]}
      onChange={(value) => onChange(def.key, value)}
      onFocus={() => setEditing((e) => (def.key in e ? e : { ...e, [def.key]: isNonBlank(data[def.key]) }))}
      onBlur={() => {
        onCommit(def.key);
        setEditing(({ [def.key]: _gone, ...others }) => others);
        setOpened(({ [def.key]: _gone, ...others }) => others);
      }}
    />
  );

  return (
    <div className="space-y-3">
      {missing.length > 0 ? (
        <ul aria-label="Missing key fields" className="lf-missing-group space-y-1.5">
          {missing.map((def) =>
            opened[def.key] ? (
              row(def)
            ) : (
              <MissingFieldPrompt
                key={def.key}
                field={def}
                onAdd={(key) => {
                  pendingFocus.current = key;
                  setOpened((o) => ({ ...o, [key]: true }));
                }}
              />
            ),
          )}
        </ul>
      ) : null}
      {filled.length > 0 ? (
        <ul aria-label="Load fields" className="space-y-1.5">
          {filled.map(row)}
        </ul>
      ) : missing.length === 0 ? (
        <p className="text-sm text-slate-400">Nothing heard yet. Fields appear here as they are said.</p>
      ) : null}
      {rest.length > 0 ? (
        <div>
          <button type="button" className="text-xs font-medium text-slate-400 hover:text-slate-200" onClick={() => setShowEmpty((v) => !v)}>
            {showEmpty ? 'Hide empty fields' : `+ ${rest.length} more field${rest.length === 1 ? '' : 's'}`}
          </button>
          {showEmpty ? (
            <ul aria-label="Empty fields" className="mt-2 space-y-1.5">
              {rest.map(row)}
            </ul>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

/** The card form of the fields, drawn by the widget page. */
export function FieldCards({
  fields,
  data,
  confidence,
  onChange,
  onCommit,
  flagMissing,
}: {
  fields: readonly FieldDef[];
  data: Readonly<Record<string, string>> | null;
  confidence: ConfidenceMap;
  onChange: (key: string, value: string) => void;
  onCommit?: (key: string, value: string) => void;
  flagMissing: boolean;
}) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {fields.map((def) => {
        const value = data?.[def.key] ?? '';
        const filled = value !== '';
        const conf = confidence[def.key as keyof ConfidenceMap];
        const review = filled && (typeof conf === 'number' ? conf : 0) < 0.7;
        const missing = flagMissing && REQUIRED_FIELDS.includes(def.key) && !isNonBlank(value);
        return (
          <div key={def.key} data-field={def.key} className={`lf-card rounded-lg border p-2 ${review ? 'is-review border-amber-400/40' : 'border-white/10'}`}>
            <div className="flex items-center gap-1 text-[11px] text-slate-400">
              <Icon name={def.icon} className="h-3 w-3" />
              <span className="flex-1">{def.label}</span>
              {filled && typeof conf === 'number' && conf > 0 ? <ConfidenceBadge value={conf} /> : null}
              {filled ? <Icon name="check" className="h-3 w-3 text-emerald-400" /> : null}
            </div>
            <input
              className="w-full bg-transparent text-sm text-slate-100 outline-none"
              value={value}
              aria-label={def.label}
              placeholder={missing ? '—' : def.placeholder}
              title={missing ? 'Not caught on the call' : value || undefined}
              onChange={(e) => onChange(def.key, e.target.value)}
              onBlur={(e) => onCommit?.(def.key, e.target.value)}
            />
          </div>
        );
      })}
    </div>
  );
}
