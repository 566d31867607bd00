// The capture screen's own rules: what the fields list shows per status, the save line,
// the driver message panel, the outcome prompt and the source cards' arrow keys.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIELD_KEYS } from '../../core/fields';
import type { RozevIZData } from '../../core/records';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { captureDeps, initialCaptureData, resetCaptureStoreForTests, setCaptureDeps, useCaptureStore } from '../stores/captureStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { CaptureOptionsPanel, CaptureOrb, DriverMessagePanel, FieldsColumn, OutcomePrompt } from './CaptureScreen';
import { applyAudioLevel, barPercent } from '../../core/audio/meters';
import { LIVE_PIECES, LiveTranscript, SHOWN_WORD_CHARS, cutPieces, transcriptPieces } from './LiveTranscript';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { saveLineText } from './fieldFacts';

const original = { ...captureDeps };
const record = (fields: Partial<RozevIZData> = {}) =>
  ({ ...(Object.fromEntries(FIELD_KEYS.map((k) => [k, ''])) as RozevIZData), ...fields });

beforeEach(() => {
  resetCaptureStoreForTests();
  useUiStore.setState(initialUiData());
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  setCaptureDeps({
    emitEvent: vi.fn(async () => {}),
    commands: { ...captureDeps.commands, resetExtraction: vi.fn(async () => null) },
    loads: { ...original.loads, markLoadCopied: vi.fn(async () => true), fetchLoads: vi.fn(async () => []) },
    client: () => ({}) as never,
  });
});
afterEach(() => {
  setCaptureDeps(original);
  resetCaptureStoreForTests();
  vi.restoreAllMocks();
});

describe('the fields column', () => {
  it('shows only the empty state without a load', () => {
    render(<FieldsColumn />);
    expect(screen.getByText('The load fills in here')).toBeInTheDocument();
    expect(screen.queryByText('Driver-ready message')).toBeNull();
  });

  it('flags missing key fields only once the call is done', () => {
    useCaptureStore.setState({ ...initialCaptureData(), status: 'listening', extractedData: record({ pickup_location: 'Dallas, TX' }), confidence: { pickup_location: 0.92 } });
    const { rerender } = render(<FieldsColumn />);
    expect(screen.queryByRole('list', { name: 'Missing key fields' })).toBeNull();
    expect(within(screen.getByRole('list', { name: 'Load fields' })).getByText('92%')).toBeInTheDocument();

    act(() => useCaptureStore.setState({ status: 'done' }));
    rerender(<FieldsColumn />);
    const missing = screen.getByRole('list', { name: 'Missing key fields' });
    expect(within(missing).getByText('Pickup date/time not caught – add it')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '5 key fields missing' })).toBeInTheDocument();
  });

  it('keeps a missing field in its group while typing and moves it once committed', () => {
    useCaptureStore.setState({ status: 'done', extractedData: record({ pickup_location: 'Dallas, TX' }) });
    render(<FieldsColumn />);
    fireEvent.click(screen.getByText('Rate not caught – add it'));
    const input = document.getElementById('lf-field-rate') as HTMLInputElement;
    expect(input).toHaveFocus();
    fireEvent.change(input, { target: { value: '1800' } });
    expect(within(screen.getByRole('list', { name: 'Missing key fields' })).getByDisplayValue('1800')).toBeInTheDocument();
    fireEvent.blur(input);
    expect(within(screen.getByRole('list', { name: 'Load fields' })).getByDisplayValue('$1,800')).toBeInTheDocument();
  });

  it.each([
    [0.7, false],
    [0.69, true],
    [undefined, true],
  ])('a value with confidence %s is marked for review: %s', (confidence, flagged) => {
    useCaptureStore.setState({ status: 'done', extractedData: record({ rate: '$900' }), confidence: confidence === undefined ? {} : { rate: confidence } });
    render(<FieldsColumn />);
    expect(screen.queryAllByRole('img', { name: 'Low confidence, check this' })).toHaveLength(flagged ? 1 : 0);
  });
});

it.each([
  ['saving', 0, 'Saving…'],
  ['error', 0, 'Not saved yet — will retry'],
  ['idle', 0, null],
  ['saved', 4, 'Saved'],
  ['saved', 5, 'Saved 5s ago'],
  ['saved', 59, 'Saved 59s ago'],
  ['saved', 60, 'Saved 1m ago'],
  ['saved', 89, 'Saved 1m ago'],
  ['saved', 90, 'Saved 2m ago'],
])('the save line for %s after %is reads %s', (status, seconds, text) => {
  expect(saveLineText(status, seconds)).toBe(text);
});

describe('the driver message panel', () => {
  it('copies the message with holes as TBD, then marks the load copied', async () => {
    const writeText = vi.fn(async () => {});
    Object.assign(navigator, { clipboard: { writeText } });
    const markCopied = vi.spyOn(useCaptureStore.getState(), 'markCopied');
    useCaptureStore.setState({ status: 'done', currentLoadId: 'L1', extractedData: record({ pickup_location: 'Dallas, TX', rate: '$900' }) });
    render(<DriverMessagePanel placement="top" />);
    expect(screen.getByText(/^Not heard: stop location, equipment, weight, commodity\. They go to the driver as TBD\.$/)).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Copy/ })));
    expect(writeText).toHaveBeenCalledWith(
      'Pick up: Dallas, TX\n\nStop 1: TBD\n\nEquipment: TBD\n\nWeight: TBD\n\nCommodity: TBD\n\nRate: $900',
    );
    expect(markCopied).toHaveBeenCalled();
  });
});

describe('the outcome prompt', () => {
  it('answers with the pressed button and ignores Escape', async () => {
    let answer: Promise<string> | undefined;
    act(() => {
      answer = useUiStore.getState().askLoadOutcome('');
    });
    render(<OutcomePrompt />);
    expect(screen.getByText('This load')).toBeInTheDocument();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByText('How did this one go?')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: "Didn't get it" }));
    await expect(answer).resolves.toBe('lost');
  });

  it.each([
    ['saved', 'L1', /^Already saved — pick one to close\./],
    ['idle', 'L1', /^Already saved/],
    ['error', 'L1', /^Not saved yet — will retry\./],
    ['error', null, /^Not saved yet — will retry\./],
    ['saving', null, /^Not saved yet/],
  ] as const)('says the load is saved only when it is (save %s, row %s)', (saveStatus, currentLoadId, note) => {
    useCaptureStore.setState({ saveStatus, currentLoadId });
    act(() => void useUiStore.getState().askLoadOutcome('Dallas, TX → Tulsa, OK'));
    render(<OutcomePrompt />);
    expect(screen.getByTestId('outcome-save-note')).toHaveTextContent(note);
    act(() => useUiStore.getState().answerOutcome('pending'));
  });
});

it('draws transcript text as text, never as markup', () => {
  useCaptureStore.setState({ transcriptWords: ['<b>bold</b>'], interimText: '<img src=x>' });
  const { container } = render(<LiveTranscript />);
  expect(container.querySelector('b, img')).toBeNull();
  expect(container.textContent).toContain('<b>bold</b>');
});

describe('the transcript', () => {
  it('shows a very long word cut, leaves it untouched by later results, and copies it whole', () => {
    const huge = 'x'.repeat(1_000_000);
    useCaptureStore.setState({ status: 'listening', transcriptWords: ['Pickup', 'in', huge, 'Dallas'], interimText: `y${huge}` });
    render(<LiveTranscript />);
    const box = screen.getByTestId('live-transcript');
    // Drawn cut with an ellipsis: the page never lays out the megabyte run.
    expect(box.textContent!.length).toBeLessThan(2 * SHOWN_WORD_CHARS + 100);
    expect(box.textContent).toContain(`Pickup in ${'x'.repeat(SHOWN_WORD_CHARS)}… Dallas`);
    const cut = box.querySelector<HTMLElement>('[data-word]')!;
    expect(cut.dataset.word).toBe(huge);

    const observer = new MutationObserver(() => {});
    observer.observe(box, { subtree: true, childList: true, characterData: true, attributes: true });
    const changed = () =>
      observer.takeRecords().flatMap((r) => (r.type === 'childList' ? [...r.addedNodes, ...r.removedNodes] : [r.target]));
    for (let i = 0; i < 60; i += 1) {
      act(() => useCaptureStore.setState((s) => ({ transcriptWords: [...s.transcriptWords, `word${i}`] })));
      // Only the last piece of text changes or a new one follows it; the cut word stays as it was.
      const touched = changed();
      expect(touched.length).toBeGreaterThan(0);
      expect(touched.some((n) => n === cut || cut.contains(n) || n.contains(cut))).toBe(false);
    }
    observer.disconnect();
    act(() => useCaptureStore.setState({ interimText: '' }));

    // A copy of the whole transcript, or of part of the cut word, holds the word whole.
    const copied = (range: Range) => {
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
      let text = '';
      fireEvent.copy(box, { clipboardData: { setData: (_type: string, value: string) => (text = value) } });
      return text;
    };
    const all = document.createRange();
    all.selectNodeContents(box);
    expect(copied(all)).toBe(['Pickup', 'in', huge, 'Dallas', ...Array.from({ length: 60 }, (_, i) => `word${i}`)].join(' '));
    const inside = document.createRange();
    inside.setStart(cut.firstChild!, 10);
    inside.setEnd(cut.firstChild!, 20);
    expect(copied(inside)).toBe(huge);
  });

  it('pieces join to the words separated by single spaces', () => {
    const words = Array.from({ length: 200 }, (_, i) => (i === 70 ? 'y'.repeat(5000) : `w${i}`));
    for (const list of [[], ['one'], words]) expect(transcriptPieces(list).join('')).toBe(list.join(' '));
    expect(transcriptPieces(words).length).toBeGreaterThan(3);
  });

  it('ends a piece between sentences when the second half of it ends one', () => {
    // Sentences of 10 words: a piece ends after a sentence's last word, not mid-sentence.
    const talk = Array.from({ length: 300 }, (_, i) => (i % 10 === 9 ? `w${i}.` : `w${i}`));
    const pieces = transcriptPieces(talk);
    expect(pieces.join('')).toBe(talk.join(' '));
    for (const piece of pieces.slice(0, -1)) expect(piece).toMatch(/\.\s$/);
    expect(pieces[0]!.trim().split(' ').length).toBe(40);
    // Closing marks after the stop count; a sentence end only in the first half does not.
    expect(transcriptPieces([...Array.from({ length: 30 }, (_, i) => `a${i}`), 'so?”', ...Array.from({ length: 40 }, (_, i) => `b${i}`)])[0]).toMatch(/so\?” $/);
    const early = [...Array.from({ length: 10 }, (_, i) => `a${i}`), 'done.', ...Array.from({ length: 60 }, (_, i) => `b${i}`)];
    expect(transcriptPieces(early)[0]!.trim().split(' ').length).toBe(48);
  });

  it('cuts only the words a result adds, and cuts any other list afresh', () => {
    // Results of 1 to 30 words, a very long one now and then; twice a shorter new list (the
    // service's final text replacing the transcript) and once a longer one that differs
    // from the first word on.
    let seed = 7;
    const next = (n: number) => ((seed = (seed * 48271) % 2147483647), seed % n);
    let words: string[] = [];
    let cut = cutPieces(words, null);
    for (let r = 0; r < 700; r += 1) {
      const added = Array.from({ length: 1 + next(30) }, (_, i) => (next(100) === 0 ? 'z'.repeat(3000) : next(9) === 0 ? `r${r}w${i}.` : `r${r}w${i}`));
      const replaced = r === 300 || r === 500 || r === 600;
      words = r === 600 ? [...words.map((w) => w.toUpperCase()), ...added] : replaced ? added : [...words, ...added];
      const before = cut;
      cut = cutPieces(words, before);
      const fresh = cutPieces(words, null);
      expect(cut.pieces).toEqual(fresh.pieces);
      expect(cut.folds).toEqual(fresh.folds);
      expect(cut.ends).toEqual(fresh.ends);
      // The finished pieces of the words before stay as they were.
      if (!replaced) before.pieces.slice(0, -1).forEach((piece, i) => expect(cut.pieces[i]).toBe(piece));
    }
    expect(cut.folds.length).toBeGreaterThan(2);
  });

  it('lays out only its last piece: the finished ones are blocks skipped while out of view', () => {
    // Text in one block is laid out again whole when any of it changes; blocks of their
    // own that stay as they were are not, and those scrolled away are not even drawn.
    const captureCss = readFileSync(resolve(import.meta.dirname, 'capture.css'), 'utf8');
    const rule = /\.lf-transcript-piece\s*\{([^}]*)\}/.exec(captureCss)?.[1] ?? '';
    expect(rule).toMatch(/content-visibility:\s*auto/);
    expect(rule).toMatch(/contain-intrinsic-size:\s*auto\b/);
    const words = Array.from({ length: 150 }, (_, i) => `w${i}`);
    useCaptureStore.setState({ status: 'listening', transcriptWords: words, interimText: 'still talking' });
    render(<LiveTranscript />);
    const box = screen.getByTestId('live-transcript');
    const blocks = [...box.children];
    expect(blocks.length).toBe(transcriptPieces(words).length);
    expect(blocks.slice(0, -1).every((b) => b.classList.contains('lf-transcript-piece'))).toBe(true);
    // The words still being heard follow the last words on their line, in the one block
    // that changes.
    const tail = blocks.at(-1)!;
    expect(tail).not.toHaveClass('lf-transcript-piece');
    expect(tail.textContent).toBe(`${words.slice(-(words.length % 48 || 48)).join(' ')} still talking`);
    // Copying reads the words as they were said, whatever the blocks.
    expect(box.textContent).toBe(`${words.join(' ')} still talking`);
  });

  it('holds as few elements for an hour of talk as for minutes of it, with the whole text', () => {
    // Two hours at 150 words a minute, arriving a few pieces at a time.
    const words = Array.from({ length: 18_000 }, (_, i) => `w${i}`);
    useCaptureStore.setState({ status: 'listening', transcriptWords: [], interimText: 'still talking' });
    render(<LiveTranscript />);
    const box = screen.getByTestId('live-transcript');
    let most = 0;
    let firstFold: Node | null = null;
    for (let n = 150; n <= words.length; n += 150) {
      // The newest finished block, which later results and folds must leave as it is.
      const kept = box.children[box.children.length - 2];
      act(() => useCaptureStore.setState({ transcriptWords: words.slice(0, n) }));
      most = Math.max(most, box.querySelectorAll('*').length);
      if (kept?.classList.contains('lf-transcript-piece')) expect(kept.isConnected).toBe(true);
      expect(box.textContent).toBe(`${words.slice(0, n).join(' ')} still talking`);
      // Later folds add text after the older text and never rewrite it.
      if (!firstFold && n > 48 * (2 * LIVE_PIECES + 1)) firstFold = box.firstElementChild!.firstChild;
    }
    expect(firstFold!.isConnected).toBe(true);
    expect(firstFold!.textContent).toBe(`${words.slice(0, 48 * LIVE_PIECES).join(' ')} `);
    expect(transcriptPieces(words).length).toBeGreaterThan(300);
    // The older text is one block; only the latest pieces are blocks of their own.
    expect(most).toBeLessThanOrEqual(2 * LIVE_PIECES + 3);
    expect(box.firstElementChild!.textContent!.startsWith('w0 w1 ')).toBe(true);
    expect(box.firstElementChild).toHaveClass('lf-transcript-piece');
  });

  it('breaks a long word anywhere and keeps its layout to itself', () => {
    // The engine lays out only what changed inside a contained box, and a word of any
    // length wraps instead of making one line as wide as itself.
    const captureCss = readFileSync(resolve(import.meta.dirname, 'capture.css'), 'utf8');
    const rule = /\.lf-transcript\s*\{([^}]*)\}/.exec(captureCss)?.[1] ?? '';
    expect(rule).toMatch(/overflow-wrap:\s*anywhere/);
    expect(rule).toMatch(/contain:[^;]*\blayout\b/);
    useCaptureStore.setState({ transcriptWords: ['hello'] });
    render(<LiveTranscript />);
    expect(screen.getByTestId('live-transcript')).toHaveClass('lf-transcript');
  });
});

describe('the transcript box once full', () => {
  // jsdom lays nothing out: the box's text height and its own height are given here.
  let textHeight = 0;
  let boxHeight = 0;
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(() => Math.max(textHeight, boxHeight));
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => boxHeight);
  });

  it('takes a height of its own once its text overflows it, and gives it back when the text fits again', () => {
    const captureCss = readFileSync(resolve(import.meta.dirname, 'capture.css'), 'utf8');
    const rule = /\.lf-transcript-full\s*\{([^}]*)\}/.exec(captureCss)?.[1] ?? '';
    // A box whose size owes nothing to its text is where the engine's layout of a result stops.
    expect(rule).toMatch(/height:\s*30vh/);
    expect(rule).toMatch(/contain:\s*strict/);

    boxHeight = 100;
    textHeight = 60;
    useCaptureStore.setState({ status: 'listening', transcriptWords: ['Pickup', 'in', 'Dallas'] });
    render(<LiveTranscript />);
    const box = screen.getByTestId('live-transcript');
    expect(box).not.toHaveClass('lf-transcript-full');

    textHeight = 140;
    act(() => useCaptureStore.setState({ transcriptWords: ['Pickup', 'in', 'Dallas', 'Texas'] }));
    expect(box).toHaveClass('lf-transcript-full');
    expect(box.scrollTop).toBe(140);
    // Later results keep it so.
    act(() => useCaptureStore.setState({ interimText: 'Monday' }));
    expect(box).toHaveClass('lf-transcript-full');

    // A taller window: the text fits again, and the box follows its text once more.
    boxHeight = 200;
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(box).not.toHaveClass('lf-transcript-full');
  });

  it('starts a new call growing with its text again', () => {
    boxHeight = 100;
    textHeight = 400;
    useCaptureStore.setState({ status: 'listening', transcriptWords: ['a', 'long', 'call'] });
    render(<LiveTranscript />);
    expect(screen.getByTestId('live-transcript')).toHaveClass('lf-transcript-full');
    act(() => useCaptureStore.setState({ transcriptWords: [], interimText: '' }));
    expect(screen.queryByTestId('live-transcript')).toBeNull();
    textHeight = 20;
    act(() => useCaptureStore.setState({ transcriptWords: ['next'] }));
    expect(screen.getByTestId('live-transcript')).not.toHaveClass('lf-transcript-full');
  });
});

describe('the orb while listening', () => {
  // A level written on the button itself would repaint its gradient at every report: the
  // meter's root is a face over it that paints nothing of its own.
  it('takes the level and the live mark on its face, never on the button, and drops both when listening ends', () => {
    useCaptureStore.setState({ status: 'listening' });
    render(<CaptureOrb />);
    const button = screen.getByRole('button', { name: 'Stop listening' });
    const face = button.querySelector<HTMLElement>('.lf-orb-face')!;
    const bars = [...face.querySelectorAll<HTMLElement>('.lf-orb-bar')];
    expect(bars).toHaveLength(14);
    act(() => applyAudioLevel({ source: 'mic', bars: Array(24).fill(1) }));
    expect(bars.map((b) => barPercent(b))).toEqual(Array(14).fill(100));
    expect(face.style.getPropertyValue('--lf-orb-level')).toBe('1.000');
    expect(face.classList.contains('is-live')).toBe(true);
    expect(button.getAttribute('style')).toBeNull();
    expect(button.classList.contains('is-live')).toBe(false);

    act(() => useCaptureStore.setState({ status: 'done' }));
    expect(button.querySelector('.lf-orb-face')).toBeNull();
    act(() => applyAudioLevel({ source: 'mic', bars: Array(24).fill(1) }));
    expect(face.style.getPropertyValue('--lf-orb-level')).toBe('');
    expect(face.classList.contains('is-live')).toBe(false);
  });
});

describe('the source cards', () => {
  const open = () => {
    render(<CaptureOptionsPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Audio source & options/ }));
    return screen.getAllByRole('radio');
  };

  it('arrow keys move the selection forward and back, wrapping around', () => {
    useCaptureStore.setState({
      devicesLoading: false,
      devices: [
        { id: 'mic:0', name: 'Headset', device_type: 'microphone' },
        { id: 'system:default', name: 'System Audio', device_type: 'system' },
      ],
      selectedDeviceId: 'mic:0',
      selectedMicId: 'mic:0',
    });
    const cards = open();
    const selected = () => useCaptureStore.getState().selectedDeviceId;
    fireEvent.keyDown(cards[1]!, { key: 'ArrowDown' });
    expect(selected()).toBe('system:default');
    expect(cards[2]).toHaveFocus();
    fireEvent.keyDown(cards[2]!, { key: 'ArrowRight' });
    expect(selected()).toBe('mic:0+system');
    fireEvent.keyDown(cards[0]!, { key: 'ArrowUp' });
    expect(selected()).toBe('system:default');
  });

  it('do nothing with fewer than two enabled cards', () => {
    useCaptureStore.setState({
      devicesLoading: false,
      devices: [{ id: 'mic:0', name: 'Headset', device_type: 'microphone' }],
      selectedDeviceId: 'mic:0',
      selectedMicId: 'mic:0',
    });
    const cards = open();
    expect(cards.map((c) => c.hasAttribute('disabled'))).toEqual([true, false, true]);
    fireEvent.keyDown(cards[1]!, { key: 'ArrowDown' });
    expect(useCaptureStore.getState().selectedDeviceId).toBe('mic:0');
  });
});
