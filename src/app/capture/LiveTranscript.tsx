// The live transcript of the capture screen: the final words, then the words still being
// heard, in a box that scrolls to the newest words and that the keyboard can reach to read
// back. Every text the call produced is drawn as text, never as markup.
import { memo, useEffect, useMemo, useRef, useState, type ClipboardEvent, type ReactNode } from 'react';
import { useCaptureStore } from '../stores/captureStore';
import './capture.css';

// The transcript is drawn as pieces of a few dozen words (or one long run of text), each
// a block of its own: a new result changes only the last block, so the engine lays out
// only that block again, however long the call or any single word in it. The finished
// blocks are skipped by layout and paint while scrolled out of view (capture.css). A piece
// is closed once it holds this many words or characters.
const PIECE_WORDS = 48;
const PIECE_CHARS = 2048;
const SENTENCE_END = /[.?!…]["'”’)\]]*$/;
// What the page holds must not grow with the call: only the latest finished pieces are
// blocks of their own; the older ones are folded, this many at a time, into one block of
// plain text at the top (still skipped while out of view), one text node per fold. So an
// hour's call has as many elements as a few minutes of one, and a fold adds text after
// what is there, never rewriting it (a selection in it stays).
export const LIVE_PIECES = 16;
// A word longer than this is shown cut, ending in an ellipsis: laying out one unbroken run
// of megabytes takes the page seconds and hundreds of megabytes, every time it is drawn.
// The whole word stays in the store and on the element, and a copy from the transcript
// copies it whole.
export const SHOWN_WORD_CHARS = 500;
const LONG_WORD = new RegExp(`\\S{${SHOWN_WORD_CHARS + 1},}`, 'g');

/** The text as drawn: every word longer than the limit cut, carrying the whole word. */
function shown(text: string): ReactNode {
  if (text.length <= SHOWN_WORD_CHARS) return text;
  const out: ReactNode[] = [];
  let at = 0;
  for (const m of text.matchAll(LONG_WORD)) {
    out.push(
      text.slice(at, m.index),
      <span key={m.index} data-word={m[0]}>
        {m[0].slice(0, SHOWN_WORD_CHARS)}…
      </span>,
    );
    at = m.index + m[0].length;
  }
  if (!out.length) return text;
  out.push(text.slice(at));
  return out;
}

/** Copies the selected transcript with every cut word in it whole. */
function copyWholeWords(event: ClipboardEvent<HTMLElement>): void {
  const selection = getSelection();
  if (!selection?.rangeCount) return;
  const range = selection.getRangeAt(0);
  const node = range.commonAncestorContainer;
  const within = (node instanceof Element ? node : node.parentElement)?.closest<HTMLElement>('[data-word]');
  const part = range.cloneContents();
  const cut = part.querySelectorAll<HTMLElement>('[data-word]');
  if (!within && !cut.length) return;
  cut.forEach((el) => {
    el.textContent = el.dataset.word ?? '';
  });
  event.clipboardData.setData('text/plain', within?.dataset.word ?? part.textContent ?? '');
  event.preventDefault();
}

/** The final words as text pieces: joined by single spaces, each piece but the last ending with its space. */
export function transcriptPieces(words: readonly string[]): string[] {
  return cutPieces(words, null).pieces;
}

/** Pieces of a list of words, with where each piece ends and the older pieces folded. */
export interface TranscriptCut {
  words: readonly string[];
  pieces: string[];
  /** The index after the last word of each piece. */
  ends: number[];
  /** The folds of older pieces, LIVE_PIECES pieces each. */
  folds: string[];
}

/**
 * Cuts `words` into pieces. When they begin with the words of `before` (the store only
 * ever adds words at the end), the finished pieces and folds of `before` are kept as they
 * are and only what follows them is cut: a result costs the words it brings, not the
 * length of the call (nor of a very long word in it).
 */
export function cutPieces(words: readonly string[], before: TranscriptCut | null): TranscriptCut {
  let kept = 0; // pieces of `before` kept: all but its last, which later words may extend
  if (before && before.pieces.length > 1 && words.length >= before.words.length) {
    kept = before.pieces.length - 1;
    const end = before.ends[kept - 1] as number;
    for (let k = 0; k < end; k += 1) {
      if (words[k] !== before.words[k]) {
        kept = 0;
        break;
      }
    }
  }
  const pieces = before ? before.pieces.slice(0, kept) : [];
  const ends = before ? before.ends.slice(0, kept) : [];
  let start = kept ? (ends[kept - 1] as number) : 0;
  let chars = 0;
  for (let i = start; i < words.length; i += 1) {
    chars += (words[i] as string).length + 1;
    const last = i === words.length - 1;
    if (i + 1 - start >= PIECE_WORDS || chars >= PIECE_CHARS || last) {
      // A full piece ends at its last sentence end in its second half, if it has one, so
      // a line break between pieces falls between sentences, not inside one.
      if (!last && chars < PIECE_CHARS) {
        for (let j = i; j >= start + PIECE_WORDS / 2; j -= 1) {
          if (SENTENCE_END.test(words[j] as string)) {
            i = j;
            break;
          }
        }
      }
      const text = words.slice(start, i + 1).join(' ');
      pieces.push(last ? text : `${text} `);
      ends.push(i + 1);
      start = i + 1;
      chars = 0;
    }
  }
  const count = Math.floor(Math.max(0, pieces.length - 1 - LIVE_PIECES) / LIVE_PIECES) * LIVE_PIECES;
  const folds = before && kept ? before.folds.slice(0, Math.min(count, kept) / LIVE_PIECES) : [];
  for (let i = folds.length * LIVE_PIECES; i < count; i += LIVE_PIECES) folds.push(pieces.slice(i, i + LIVE_PIECES).join(''));
  return { words, pieces, ends, folds };
}

// A finished piece never changes again: React leaves it alone once drawn.
const FinishedPiece = memo(function FinishedPiece({ text }: { text: string }) {
  return <div className="lf-transcript-piece">{shown(text)}</div>;
});

// One fold of older text: drawn once, then left alone by every later result.
const FoldedText = memo(function FoldedText({ text }: { text: string }) {
  return <>{shown(text)}</>;
});

const overflows = (box: HTMLElement | null) => !!box && box.scrollHeight > box.clientHeight;

export function LiveTranscript() {
  const words = useCaptureStore((s) => s.transcriptWords);
  const interim = useCaptureStore((s) => s.interimText);
  const status = useCaptureStore((s) => s.status);
  const cut = useRef<TranscriptCut | null>(null);
  const [folded, foldedCount, pieces] = useMemo(() => {
    const { pieces: all, folds } = (cut.current = cutPieces(words, cut.current));
    const count = folds.length * LIVE_PIECES;
    return [folds, count, all.slice(count)] as const;
  }, [words]);
  const ref = useRef<HTMLDivElement>(null);
  // The box grows with the text until it is a third of the window high. Once it is, its
  // height is set outright and its size declared independent of its text (capture.css):
  // the engine then lays out only the box for each result, not the whole page around it,
  // however long the call. It grows again by itself only if the text fits once more (a
  // taller window, a new call).
  const [full, setFull] = useState(false);
  const measure = () => setFull(overflows(ref.current));
  useEffect(() => {
    const box = ref.current;
    if (box) box.scrollTop = box.scrollHeight;
    measure();
  }, [words, interim]);
  useEffect(() => {
    if (!full) return;
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [full]);
  if (words.length === 0 && interim === '') return null;
  // The box sits in a plain block of its own: the engine never lets an item of a flex
  // container (the capture column) be where a layout stops, whatever its size.
  return (
    <div className="w-full">
      <div
        ref={ref}
        data-testid="live-transcript"
        // Scrolls by itself once it is long: the keyboard can reach it to read back.
        role="region"
        aria-label="Transcript"
        tabIndex={0}
        onCopy={copyWholeWords}
        className={`lf-transcript${full ? ' lf-transcript-full' : ''} max-h-[30vh] w-full overflow-y-auto whitespace-pre-wrap rounded-xl border border-white/10 bg-slate-900/60 p-4 text-sm leading-relaxed text-slate-200`}
      >
        {folded.length ? (
          <div className="lf-transcript-piece">
            {folded.map((text, i) => (
              <FoldedText key={i} text={text} />
            ))}
          </div>
        ) : null}
        {pieces.slice(0, -1).map((text, i) => (
          // Keyed by place in the whole transcript: folding removes blocks from the top
          // and leaves the ones after them as they were.
          <FinishedPiece key={foldedCount + i} text={text} />
        ))}
        {/* The piece the next results extend, with the words still being heard after it. */}
        <div className="lf-transcript-tail">
          {shown(pieces.at(-1) ?? '')}
          {interim ? <i className="text-slate-400">{words.length ? ' ' : ''}{shown(interim)}</i> : null}
          {status === 'listening' ? <span className="lf-cursor ml-0.5 inline-block h-4 w-[2px] bg-accent-400 align-middle" /> : null}
        </div>
      </div>
    </div>
  );
}

