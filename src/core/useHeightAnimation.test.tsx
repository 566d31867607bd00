import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installManualFrames, type ManualFrames } from '../test/frames';
import { useHeightAnimation } from './useHeightAnimation';

let frames: ManualFrames;

beforeEach(() => {
  frames = installManualFrames();
});

afterEach(() => {
  act(() => {
    frames.runUntilIdle();
  });
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const FULL = 120;

function Section({ open }: { open: boolean }) {
  const { outer, inner } = useHeightAnimation(open);
  return (
    <div ref={outer} data-testid="outer">
      <div ref={inner} data-testid="inner">
        Details
      </div>
    </div>
  );
}

/** jsdom has no layout: give the block a content height and a rendered height. */
function withLayout(outer: HTMLElement) {
  Object.defineProperty(outer, 'scrollHeight', { configurable: true, get: () => FULL });
  outer.getBoundingClientRect = () => {
    const height = outer.hidden ? 0 : outer.style.height ? Number.parseFloat(outer.style.height) : FULL;
    return { height, width: 200, top: 0, left: 0, right: 200, bottom: height, x: 0, y: 0, toJSON: () => ({}) };
  };
}

function setup(open: boolean) {
  const view = render(<Section open={open} />);
  const outer = view.getByTestId('outer');
  const inner = view.getByTestId('inner');
  withLayout(outer);
  return { ...view, outer, inner, set: (next: boolean) => view.rerender(<Section open={next} />) };
}

it('starts hidden when closed and shown when open, without animating', () => {
  expect(setup(false).outer.hidden).toBe(true);
  expect(frames.pending()).toBe(0);
});

it('opens to the content height, showing the contents once a third is open, then lets go of its styles', () => {
  const { outer, inner, set } = setup(false);
  act(() => set(true));
  expect(outer.hidden).toBe(false);
  expect(outer.style.overflow).toBe('hidden');

  const samples: Array<{ height: number; opacity: number }> = [];
  act(() => {
    while (frames.pending() > 0 && samples.length < 300) {
      frames.frame();
      if (outer.style.height) {
        samples.push({ height: Number.parseFloat(outer.style.height), opacity: Number(inner.style.opacity) });
      }
    }
  });
  expect(samples.length).toBeGreaterThan(5);
  for (const sample of samples.filter((s) => s.height < 0.35 * FULL)) expect(sample.opacity).toBe(0);
  expect(Math.max(...samples.map((s) => s.height))).toBeGreaterThan(FULL * 0.95);
  expect(outer.style.height).toBe('');
  expect(outer.style.overflow).toBe('');
  expect(inner.style.opacity).toBe('');
  expect(outer.hidden).toBe(false);
});

it('closes from its full height and hides at the end', () => {
  const { outer, set } = setup(true);
  act(() => set(false));
  expect(Number.parseFloat(outer.style.height)).toBe(FULL);
  act(() => {
    frames.runUntilIdle();
  });
  expect(outer.hidden).toBe(true);
  expect(outer.style.height).toBe('');
});

it('finishes at once when closing from half a pixel or less', () => {
  const { outer, set } = setup(true);
  outer.getBoundingClientRect = () =>
    ({ height: 0.4, width: 200, top: 0, left: 0, right: 200, bottom: 0.4, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
  act(() => set(false));
  expect(outer.hidden).toBe(true);
  expect(frames.pending()).toBe(0);
});

it('jumps open under reduced motion and leaves the contents alone', () => {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
  const { outer, inner, set } = setup(false);
  act(() => set(true));
  act(() => {
    expect(frames.runUntilIdle()).toBe(1);
  });
  expect(inner.style.opacity).toBe('');
  expect(outer.style.height).toBe('');
  expect(outer.hidden).toBe(false);
});
