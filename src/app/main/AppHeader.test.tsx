import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { AppHeader } from './AppHeader';
import { fillFrameSlot } from './frameSlots';

let restores: Array<() => void>;
beforeEach(() => {
  useUiStore.setState(initialUiData());
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  restores = [fillFrameSlot('MyStatsDialog', () => null), fillFrameSlot('LoadHistoryDialog', () => null)];
});
afterEach(() => {
  restores.forEach((restore) => restore());
  vi.restoreAllMocks();
});

function headerWidth(width: number) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width, height: 76 } as DOMRect);
}

it.each([
  [900, true],
  [779, false],
])('at %i px of header width the buttons show their labels: %s', (width, labelled) => {
  headerWidth(width);
  render(<AppHeader />);
  const stats = screen.getByRole('button', { name: 'My stats' });
  expect(stats).toHaveAttribute('title', "How you're running calls");
  expect(stats.textContent).toBe(labelled ? 'My stats' : '');
  expect(screen.getByRole('button', { name: 'History' }).classList.contains('is-compact')).toBe(!labelled);
});

it('opens the stats and the history, and marks the bar and the brand as places that move the window', () => {
  headerWidth(900);
  const { container } = render(<AppHeader />);
  fireEvent.click(screen.getByRole('button', { name: 'My stats' }));
  expect(useUiStore.getState().openModal).toBe('stats');
  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  expect(useUiStore.getState().openModal).toBe('history');
  expect(container.querySelector('header')).toHaveAttribute('data-shell-drag-region');
  expect(screen.getByText('RozevIZ').closest('[data-shell-drag-region]')).not.toBeNull();
});

it('offers neither while their dialogs are still to come', () => {
  restores.forEach((restore) => restore());
  restores = [];
  render(<AppHeader />);
  expect(screen.queryByRole('button', { name: 'My stats' })).not.toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'History' })).not.toBeInTheDocument();
});
