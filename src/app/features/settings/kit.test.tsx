import { act, fireEvent, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installManualFrames, type ManualFrames } from '../../../test/frames';
import { ChoiceGroup, Disclosure, SettingsCard, SettingsToggleRow } from './kit';
import { useSlidingHighlight } from './useSlidingHighlight';

describe('SettingsToggleRow', () => {
  it('turns its switch from anywhere on the row', () => {
    const onChange = vi.fn();
    render(<SettingsToggleRow title="Route map" description="Live truck route." checked={false} onChange={onChange} />);
    const control = screen.getByRole('switch', { name: 'Route map' });
    expect(control).toHaveAccessibleDescription('Live truck route.');
    fireEvent.click(screen.getByText('Live truck route.'));
    expect(onChange).toHaveBeenCalledExactlyOnceWith(true);
  });

  it('does nothing while disabled', () => {
    const onChange = vi.fn();
    render(<SettingsToggleRow title="Route map" checked onChange={onChange} disabled />);
    fireEvent.click(screen.getByText('Route map'));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('switch', { name: 'Route map' })).toBeDisabled();
  });
});

it('ChoiceGroup is one radio group whose cards answer with their id', () => {
  const onChange = vi.fn();
  render(
    <ChoiceGroup
      label="When a call is answered"
      value="ask"
      onChange={onChange}
      options={[
        { id: 'ask', label: 'Ask me', hint: 'A question pops up.' },
        { id: 'always', label: 'Always record' },
      ]}
    />,
  );
  expect(screen.getByRole('radiogroup', { name: 'When a call is answered' })).toBeInTheDocument();
  const radios = screen.getAllByRole('radio') as HTMLInputElement[];
  expect(new Set(radios.map((radio) => radio.name)).size).toBe(1);
  expect(screen.getByRole('radio', { name: /Ask me/ })).toBeChecked();
  fireEvent.click(screen.getByText('Always record'));
  expect(onChange).toHaveBeenCalledExactlyOnceWith('always');
});

it('Disclosure reports whether it is open and shows its content only then', () => {
  render(
    <Disclosure label="What does the admin set up?">
      <p>A JWT app in the developer console.</p>
    </Disclosure>,
  );
  const button = screen.getByRole('button', { name: 'What does the admin set up?' });
  expect(button).toHaveAttribute('aria-expanded', 'false');
  expect(screen.getByText('A JWT app in the developer console.')).not.toBeVisible();
  fireEvent.click(button);
  expect(button).toHaveAttribute('aria-expanded', 'true');
  expect(screen.getByText('A JWT app in the developer console.')).toBeVisible();
});

it('SettingsCard draws its header only when there is a title or an action', () => {
  const { rerender, container } = render(<SettingsCard>Body</SettingsCard>);
  expect(container.querySelector('header')).toBeNull();
  rerender(
    <SettingsCard action={<button type="button">Reset</button>} tone="danger">
      Body
    </SettingsCard>,
  );
  expect(container.querySelector('header')).toContainElement(screen.getByRole('button', { name: 'Reset' }));
  expect(container.firstElementChild).toHaveAttribute('data-tone', 'danger');
});

describe('useSlidingHighlight', () => {
  let frames: ManualFrames;
  beforeEach(() => {
    frames = installManualFrames();
  });
  afterEach(() => {
    frames.runUntilIdle();
    vi.restoreAllMocks();
  });

  // Items 40 px tall, one under the other; the navigation starts at the top.
  function Nav({ active }: { active: number }) {
    const nav = useRef<HTMLElement>(null);
    const bar = useRef<HTMLDivElement>(null);
    useSlidingHighlight(nav, bar, active);
    return (
      <nav ref={nav} aria-label="Sections">
        <div ref={bar} data-testid="bar" />
        {[0, 1, 2, 3, 4].map((i) => (
          <button key={i} type="button" data-top={i * 40} aria-current={i === active ? 'page' : undefined}>
            Item {i}
          </button>
        ))}
      </nav>
    );
  }

  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const top = Number(this.dataset.top ?? 0);
      const height = this.dataset.top === undefined ? 200 : 40;
      return { top, bottom: top + height, left: 0, right: 200, width: 200, height, x: 0, y: top, toJSON() {} } as DOMRect;
    });
  });

  const edges = () => {
    const bar = screen.getByTestId('bar');
    const top = Number(/translateY\((-?[\d.]+)px\)/.exec(bar.style.transform)?.[1]);
    return { top, bottom: top + parseFloat(bar.style.height) };
  };

  it('starts on the active item at once and shows itself', () => {
    render(<Nav active={1} />);
    expect(edges()).toEqual({ top: 40, bottom: 80 });
    expect(screen.getByRole('navigation')).toHaveClass('has-hl');
    expect(frames.pending()).toBe(0);
  });

  it('stretches toward an item further down with its bottom edge leading, then settles on it', () => {
    const { rerender } = render(<Nav active={0} />);
    rerender(<Nav active={4} />);
    for (let i = 0; i < 4; i += 1) frames.frame();
    const { top, bottom } = edges();
    expect(bottom - 40).toBeGreaterThan(top + 10);
    expect(bottom - top).toBeGreaterThan(40);
    frames.runUntilIdle();
    expect(edges().top).toBeCloseTo(160, 1);
    expect(edges().bottom).toBeCloseTo(200, 1);
  });

  it('leads with its top edge going up', () => {
    const { rerender } = render(<Nav active={4} />);
    rerender(<Nav active={0} />);
    for (let i = 0; i < 4; i += 1) frames.frame();
    const { top, bottom } = edges();
    // The top has travelled further from 160 than the bottom from 200.
    expect(160 - top).toBeGreaterThan(200 - bottom + 10);
  });

  it('jumps without animation when the navigation changes size', () => {
    const observers: Array<() => void> = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    const { container } = render(<Nav active={2} />);
    container.querySelectorAll('button').forEach((b, i) => (b.dataset.top = String(i * 50)));
    act(() => observers.forEach((notify) => notify()));
    expect(edges()).toEqual({ top: 100, bottom: 140 });
    expect(frames.pending()).toBe(0);
    vi.unstubAllGlobals();
  });
});
