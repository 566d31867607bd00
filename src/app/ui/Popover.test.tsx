import '../../test/pointerEvent';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installManualFrames, type ManualFrames } from '../../test/frames';
import { Popover } from './Popover';
import { PopoverMotion } from './popoverMotion';

let frames: ManualFrames;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  frames = installManualFrames();
});

afterEach(() => {
  act(() => {
    vi.runAllTimers();
    frames.runUntilIdle();
  });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Menu({ onClose, rows = 3, initiallyOpen = true }: { onClose?: () => void; rows?: number; initiallyOpen?: boolean }) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <>
      <button ref={trigger} onClick={() => setOpen((was) => !was)}>
        Account
      </button>
      <p>Elsewhere</p>
      <Popover
        open={open}
        onClose={() => {
          onClose?.();
          setOpen(false);
        }}
        anchorRef={trigger}
        role="menu"
        ariaLabel="Account menu"
      >
        {Array.from({ length: rows }, (_, i) => (
          <button key={i} role="menuitem" data-spring-row="">
            Item {i + 1}
          </button>
        ))}
      </Popover>
    </>
  );
}

/** Lets the closing animation run to its end. */
function finishAnimations() {
  act(() => {
    vi.advanceTimersByTime(1000);
    frames.runUntilIdle();
  });
}

describe('Popover', () => {
  it('opens as a focused panel in the page body and unmounts once it has animated closed', () => {
    render(<Menu />);
    const panel = screen.getByRole('menu', { name: 'Account menu' });
    expect(panel.parentElement).toBe(document.body);
    expect(panel).toHaveClass('lf-popover');
    expect(panel).toHaveFocus();

    fireEvent.click(screen.getByText('Account'));
    expect(panel).toHaveClass('is-closing');
    expect(panel).toHaveAttribute('aria-hidden', 'true');
    expect(panel).toHaveAttribute('inert');
    expect(panel.isConnected).toBe(true);

    finishAnimations();
    expect(panel.isConnected).toBe(false);
  });

  it('closes on a press outside, not on one inside or on its trigger', () => {
    const onClose = vi.fn();
    render(<Menu onClose={onClose} />);
    fireEvent.pointerDown(screen.getByText('Item 2'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByText('Elsewhere'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('takes Escape for itself: the dialog behind it never hears it, the trigger gets the focus', () => {
    const dialogOnWindow = vi.fn();
    const dialogOnDocument = vi.fn();
    window.addEventListener('keydown', dialogOnWindow);
    document.addEventListener('keydown', dialogOnDocument);
    try {
      const onClose = vi.fn();
      render(<Menu onClose={onClose} />);
      fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(dialogOnWindow).not.toHaveBeenCalled();
      expect(dialogOnDocument).not.toHaveBeenCalled();
      expect(screen.getByText('Account')).toHaveFocus();

      // Closed, Escape is the dialog's again.
      fireEvent.keyDown(document.body, { key: 'Escape' });
      expect(dialogOnWindow).toHaveBeenCalledTimes(1);
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', dialogOnWindow);
      document.removeEventListener('keydown', dialogOnDocument);
    }
  });

  it('fades its rows out from the last to the first, 20 ms apart', () => {
    render(<Menu rows={3} />);
    finishAnimations();
    const rows = screen.getAllByRole('menuitem');
    const opacities = () => rows.map((row) => Number(row.style.opacity));
    expect(opacities()).toEqual([1, 1, 1]);

    fireEvent.click(screen.getByText('Account'));
    const fading = () => opacities().map((opacity) => opacity < 1);
    act(() => {
      vi.advanceTimersByTime(1);
      frames.frame();
    });
    expect(fading()).toEqual([false, false, true]);
    act(() => {
      vi.advanceTimersByTime(20);
      frames.frame();
    });
    expect(fading()).toEqual([false, true, true]);
    act(() => {
      vi.advanceTimersByTime(20);
      frames.frame();
    });
    expect(fading()).toEqual([true, true, true]);
  });
});

describe('the highlight bar', () => {
  const ROW = 40;

  function setup() {
    const anchor = document.createElement('button');
    const panel = document.createElement('div');
    const highlight = document.createElement('div');
    const body = document.createElement('div');
    for (let i = 0; i < 4; i += 1) {
      const row = document.createElement('div');
      row.setAttribute('data-spring-row', '');
      Object.defineProperty(row, 'offsetTop', { value: i * ROW });
      Object.defineProperty(row, 'offsetHeight', { value: ROW });
      body.append(row);
    }
    panel.append(highlight, body);
    document.body.append(anchor, panel);
    const motion = new PopoverMotion(
      { anchor: { current: anchor }, align: 'start', width: 'anchor', minWidth: 0, maxHeight: 320 },
      () => undefined,
    );
    motion.attach({ panel, highlight, body });
    motion.setOpen(true, 0);
    frames.runUntilIdle();
    const bar = () => {
      const top = Number(/translateY\(([-\d.]+)px\)/.exec(highlight.style.transform)?.[1]);
      return { top, bottom: top + Number.parseFloat(highlight.style.height) };
    };
    return { motion, bar, cleanup: () => motion.dispose() };
  }

  it('stretches toward a row below with its bottom edge first, then draws the top after it', () => {
    const { motion, bar, cleanup } = setup();
    expect(bar()).toEqual({ top: 0, bottom: ROW });

    motion.highlight(3);
    for (let i = 0; i < 4; i += 1) frames.frame();
    const early = bar();
    const bottomProgress = (early.bottom - ROW) / (4 * ROW - ROW);
    const topProgress = early.top / (3 * ROW);
    expect(bottomProgress).toBeGreaterThan(topProgress + 0.2);

    frames.runUntilIdle();
    expect(bar().top).toBeCloseTo(3 * ROW, 0);
    expect(bar().bottom).toBeCloseTo(4 * ROW, 0);

    motion.highlight(0);
    for (let i = 0; i < 4; i += 1) frames.frame();
    const back = bar();
    const topBack = (3 * ROW - back.top) / (3 * ROW);
    const bottomBack = (4 * ROW - back.bottom) / (3 * ROW);
    expect(topBack).toBeGreaterThan(bottomBack + 0.2);
    cleanup();
  });

  it('hides for a row that does not exist', () => {
    const { motion, cleanup } = setup();
    motion.highlight(9);
    expect(motion.highlighted).toBe(-1);
    expect(motion.hlOpacity.t).toBe(0);
    cleanup();
  });
});
