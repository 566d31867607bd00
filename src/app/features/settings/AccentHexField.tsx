// The accent's hex text field on the appearance settings. While the dispatcher types,
// the field is theirs: it is not overwritten by the (normalised) accent, and only a full
// six-digit colour applies at once, so typing "#10b981" never passes through "#10b".
// A short three-digit colour applies when the field is left or Enter is pressed.
import { useEffect, useId, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { parseHex } from '../../../core/accent';
import { accentStore } from '../../../core/accentStore';
import { joinClasses } from '../../../core/joinClasses';

export const HEX_ERROR_TEXT = 'That is not a valid hex colour. Try something like #10b981.';

/** Six hex digits, with or without "#": a colour nobody is still in the middle of typing. */
function isCompleteHex(text: string): boolean {
  return /^#?[0-9a-f]{6}$/i.test(text.trim());
}

export interface AccentHexFieldProps {
  id?: string;
  className?: string;
}

export function AccentHexField({ id, className }: AccentHexFieldProps) {
  const accent = accentStore((state) => state.accent);
  const setAccent = accentStore((state) => state.setAccent);
  const [text, setText] = useState(accent);
  const [error, setError] = useState(false);
  const focused = useRef(false);
  const errorId = useId();

  // Follow the accent (a swatch, the picker, another start) unless the user is typing.
  useEffect(() => {
    if (focused.current) return;
    setText(accent);
    setError(false);
  }, [accent]);

  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    const next = event.target.value;
    setText(next);
    if (next.trim() === '' || parseHex(next)) setError(false);
    if (isCompleteHex(next)) setAccent(next);
  };

  /** Leaving the field or Enter: apply a valid colour and show the accent, or say what is wrong. */
  const commit = () => {
    if (text.trim() === '') {
      setText(accentStore.getState().accent);
      setError(false);
      return;
    }
    if (!parseHex(text)) {
      // The text stays as typed so it can be corrected.
      setError(true);
      return;
    }
    setAccent(text);
    setText(accentStore.getState().accent);
    setError(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    }
  };

  return (
    <div className={joinClasses('lf-hexfield', className)}>
      <input
        id={id}
        type="text"
        className="lf-hexfield-input"
        value={text}
        placeholder="#10b981"
        aria-label="Accent colour hex"
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
        spellCheck={false}
        autoComplete="off"
        onChange={onChange}
        onKeyDown={onKeyDown}
        onFocus={() => {
          focused.current = true;
        }}
        onBlur={() => {
          focused.current = false;
          commit();
        }}
      />
      {error && (
        <p id={errorId} role="alert" className="lf-hexfield-error">
          {HEX_ERROR_TEXT}
        </p>
      )}
    </div>
  );
}
