import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../test/fakeShell';
import { Modal } from './Modal';
import { OtpInput, otpBoxLayout, type OtpStatus } from './OtpInput';
import { PasswordInput } from './PasswordInput';
import { thumbTransform } from './ToggleSwitch';
import { createSpring } from '../../core/motion';
import { WindowControls } from './WindowControls';

let animate: ReturnType<typeof vi.fn>;
beforeEach(() => {
  // Exit copies of dialogs closed by the previous test.
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  animate = vi.fn(() => ({ onfinish: null, cancel() {} }));
  (HTMLElement.prototype as unknown as { animate: unknown }).animate = animate;
});
afterEach(() => {
  delete (HTMLElement.prototype as unknown as { animate?: unknown }).animate;
  vi.useRealTimers();
});

function Otp({ status = 'idle', onComplete }: { status?: OtpStatus; onComplete: (v: string) => void }) {
  const [value, setValue] = useState('');
  return <OtpInput id="code" length={8} value={value} onChange={setValue} onComplete={onComplete} status={status} />;
}

const codeInput = () => document.getElementById('code') as HTMLInputElement;
const paste = (text: string) => fireEvent.paste(codeInput(), { clipboardData: { getData: () => text } });
const type = (text: string) => fireEvent.change(codeInput(), { target: { value: text } });

describe('OtpInput', () => {
  it.each([
    ['spaces and dashes between the digits', '1234 - 5678', '12345678'],
    ['twelve digits', '123456789012', '12345678'],
  ])('pasting %s keeps the eight digits and submits them at once', (_what, pasted, expected) => {
    const onComplete = vi.fn();
    render(<Otp onComplete={onComplete} />);
    paste(pasted);
    expect(codeInput().value).toBe(expected);
    expect(onComplete).toHaveBeenCalledExactlyOnceWith(expected);
  });

  it('merges pasted digits into what was typed, at the caret', () => {
    const onComplete = vi.fn();
    render(<Otp onComplete={onComplete} />);
    type('12');
    codeInput().setSelectionRange(2, 2);
    paste('34-56');
    expect(codeInput().value).toBe('123456');
    expect(onComplete).not.toHaveBeenCalled();
  });

  it('submits on the eighth digit, and again after one is deleted and typed again', () => {
    const onComplete = vi.fn();
    render(<Otp onComplete={onComplete} />);
    type('1234567');
    expect(onComplete).not.toHaveBeenCalled();
    type('12345678');
    type('1234567');
    type('12345679');
    expect(onComplete.mock.calls).toEqual([['12345678'], ['12345679']]);
  });

  it('drops anything but digits while typing', () => {
    render(<Otp onComplete={() => {}} />);
    type('1a2-');
    expect(codeInput().value).toBe('12');
  });

  it('closes the boxes into one bar 250 ms after the code is complete, and opens them on a rejection', () => {
    vi.useFakeTimers();
    const { rerender } = render(<OtpInput id="code" length={8} value="12345678" onChange={() => {}} />);
    const row = () => document.querySelector('[data-otp-box="0"]')!.parentElement as HTMLElement;
    act(() => {
      vi.advanceTimersByTime(249);
    });
    expect(row().dataset.merge).toBe('open');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(row().dataset.merge).toBe('closed');
    rerender(<OtpInput id="code" length={8} value="12345678" onChange={() => {}} status="rejected" />);
    expect(row().dataset.merge).toBe('open');
    expect(codeInput()).toHaveAttribute('aria-invalid', 'true');
  });

  it.each([
    // Each box but the last reaches 1 px (and, merged, the whole gap) under the next.
    ['open, 300 px wide: 48 px boxes 8 px apart, centred', 300, 0, [{ left: 0, width: 49 }, { left: 56, width: 49 }], 4],
    ['merged: one bar', 300, 1, [{ left: 0, width: 57 }, { left: 48, width: 57 }], 4],
    ['narrow: the boxes shrink to fit', 100, 0, [{ left: 0, width: 20 }, { left: 27, width: 20 }], 4],
  ])('lays the boxes out %s', (_what, width, m, firstTwo, count) => {
    const boxes = otpBoxLayout(width, count, m);
    const rowWidth = boxes[count - 1]!.left + boxes[count - 1]!.width - boxes[0]!.left;
    expect(boxes[count - 1]!.width).toBe(Math.min(48, (width - 24) / 4));
    expect(boxes.slice(0, 2).map((b) => ({ left: Math.round(b.left - boxes[0]!.left), width: Math.round(b.width) }))).toEqual(firstTwo);
    // Centred in the row.
    expect(Math.round(boxes[0]!.left * 2 + rowWidth)).toBe(width);
  });

  it('locks the input and announces the label once verified', () => {
    render(<OtpInput id="code" length={8} value="12345678" onChange={() => {}} status="verified" verifiedLabel="Email confirmed" />);
    expect(codeInput()).toHaveAttribute('readonly');
    expect(screen.getByText('Email confirmed')).toBeInTheDocument();
  });
});

describe('Modal', () => {
  function Harness({ mustAnswer }: { mustAnswer: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Open</button>
        <Modal
          open={open}
          onClose={() => setOpen(false)}
          closeOnBackdrop={!mustAnswer}
          closeOnEscape={!mustAnswer}
          labelledBy="t"
        >
          <div>
            <h2 id="t">Title</h2>
            <input aria-label="inside" autoFocus />
          </div>
        </Modal>
      </>
    );
  }

  it('closes on Escape and gives the focus back to what had it', () => {
    render(<Harness mustAnswer={false} />);
    const opener = screen.getByText('Open');
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole('dialog', { name: 'Title' })).toBeInTheDocument();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(document.activeElement).toBe(opener);
  });

  it('shakes instead of closing when it must be answered, and lets the backdrop move the window', () => {
    render(<Harness mustAnswer />);
    fireEvent.click(screen.getByText('Open'));
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveAttribute('data-shell-drag-region');
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(animate).toHaveBeenCalledTimes(2);
    const [frames, timing] = animate.mock.calls[0]!;
    expect(frames.map((f: { transform: string }) => f.transform)).toEqual(
      [0, -7, 6, -4, 2, 0].map((x) => `translateX(${x}px)`),
    );
    expect(timing).toMatchObject({ duration: 320 });
    // The shaken element is the panel, not the backdrop.
    expect(animate.mock.contexts[0]).toBe(dialog.firstElementChild);
    // A click inside the panel is no backdrop click.
    fireEvent.click(screen.getByText('Title'));
    expect(animate).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('group', { name: 'Window controls' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Close' })).not.toBeInTheDocument();
  });

  it('keeps Tab and Shift+Tab inside the top dialog only', () => {
    function Two() {
      const [second, setSecond] = useState(false);
      return (
        <>
          <input aria-label="behind" />
          <Modal open labelledBy="a">
            <h2 id="a">First</h2>
            <button onClick={() => setSecond(true)}>Ask</button>
          </Modal>
          <Modal open={second} onClose={() => setSecond(false)} labelledBy="b">
            <div>
              <h2 id="b">Second</h2>
              <button>Booked it</button>
              <button>Not yet</button>
            </div>
          </Modal>
        </>
      );
    }
    render(<Two />);
    const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });
    // Opening moved the keyboard into the dialog; from the page behind, Tab comes back in.
    expect(screen.getByRole('dialog', { name: 'First' })).toHaveFocus();
    screen.getByLabelText('behind').focus();
    tab();
    expect(screen.getByText('Ask')).toHaveFocus();
    fireEvent.click(screen.getByText('Ask'));
    const booked = screen.getByText('Booked it');
    const notYet = screen.getByText('Not yet');
    tab();
    expect(booked).toHaveFocus();
    notYet.focus();
    tab();
    expect(booked).toHaveFocus();
    tab(true);
    expect(notYet).toHaveFocus();
    // Closed, the second gives the keyboard back to the button that opened it.
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByText('Ask')).toHaveFocus();
  });

  it("gives the focus to the page's home control when the opener is gone", () => {
    function Finish() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button data-focus-home="">Start</button>
          {open ? null : <button onClick={() => setOpen(true)}>Finish</button>}
          <Modal open={open} onClose={() => setOpen(false)} labelledBy="t">
            <h2 id="t">How did it go?</h2>
            <button onClick={() => setOpen(false)}>Booked it</button>
          </Modal>
        </>
      );
    }
    render(<Finish />);
    screen.getByText('Finish').focus();
    fireEvent.click(screen.getByText('Finish'));
    fireEvent.click(screen.getByText('Booked it'));
    expect(screen.getByText('Start')).toHaveFocus();
  });

  it('leaves through a copy that nobody can reach', async () => {
    render(<Harness mustAnswer={false} />);
    fireEvent.click(screen.getByText('Open'));
    fireEvent.keyDown(document, { key: 'Escape' });
    await Promise.resolve();
    const ghost = document.querySelector('.lf-ghost') as HTMLElement;
    expect(ghost).not.toBeNull();
    expect(ghost).toHaveAttribute('aria-hidden', 'true');
    expect(ghost).toHaveAttribute('inert');
    expect(ghost.getAttribute('role')).toBeNull();
    expect(ghost.querySelector('[id]')).toBeNull();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('small controls', () => {
  afterEach(removeFakeShell);

  it('the window buttons call their commands', () => {
    const shell = installFakeShell();
    render(<WindowControls />);
    for (const name of ['Minimize', 'Maximize', 'Close']) fireEvent.click(screen.getByRole('button', { name }));
    expect(shell.invoke.mock.calls.map(([command]) => command)).toEqual([
      'minimize_main',
      'toggle_maximize_main',
      'close_main',
    ]);
  });

  it.each([
    ['at rest: the style sheet places the thumb', { x: 1, v: 0, t: 1 }, false, ''],
    ['moving: shifted and stretched by its speed', { x: 0.5, v: 10, t: 1 }, false, 'translateX(0.5500rem) scaleX(1.1200)'],
    ['fast: the stretch stops at 18 %', { x: 0.5, v: -40, t: 0 }, false, 'translateX(0.5500rem) scaleX(1.1800)'],
    ['under reduced motion: no stretch', { x: 0.5, v: 10, t: 1 }, true, 'translateX(0.5500rem) scaleX(1.0000)'],
  ])('the switch thumb %s', (_what, state, reduced, expected) => {
    expect(thumbTransform({ ...createSpring(0, 380, 26), ...state }, reduced)).toBe(expected);
  });

  it('the eye button shows and hides the password', () => {
    render(<PasswordInput aria-label="pw" defaultValue="secret" />);
    const input = screen.getByLabelText('pw');
    expect(input).toHaveAttribute('type', 'password');
    fireEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(input).toHaveAttribute('type', 'text');
    expect(screen.getByRole('button', { name: 'Hide password' })).toHaveAttribute('aria-pressed', 'true');
  });
});
