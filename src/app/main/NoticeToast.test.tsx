import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { Modal } from '../components/Modal';
import { initialUiData, useUiStore, type Notice } from '../stores/uiStore';
import { NoticeToast } from './NoticeToast';

beforeEach(() => {
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  useUiStore.setState(initialUiData());
});
afterEach(() => {
  vi.useRealTimers();
});

const show = (notice: Notice) =>
  act(() => {
    useUiStore.getState().showNotice(notice);
  });

it.each([
  ['error', 'error'],
  ['info', 'info'],
  ['warning', 'warning'],
  ['anything else', 'warning'],
])('draws a notice of kind %s in the %s colours', (kind, tone) => {
  render(<NoticeToast />);
  show({ kind: kind as Notice['kind'], id: 'x', message: 'Something happened.' });
  expect(screen.getByRole('alert')).toHaveAttribute('data-notice-kind', tone);
});

it('stays until dismissed, however long nobody looks', () => {
  vi.useFakeTimers();
  render(<NoticeToast />);
  show({ kind: 'error', id: 'capture', message: 'Recording stopped.' });
  act(() => {
    vi.advanceTimersByTime(10 * 60 * 1000);
  });
  expect(screen.getByRole('alert')).toHaveTextContent('Recording stopped.');
  fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
  expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  expect(useUiStore.getState().notice).toBeNull();
});

it('removes the notice before running its action, so a notice the action shows stays', () => {
  render(<NoticeToast />);
  const run = vi.fn(() => {
    expect(useUiStore.getState().notice).toBeNull();
    useUiStore.getState().showNotice({ kind: 'info', id: 'extract', message: 'Trying again…' });
  });
  show({ kind: 'error', id: 'extract', message: 'Extraction failed.', action: { label: 'Retry', run } });
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  expect(run).toHaveBeenCalledOnce();
  expect(screen.getByRole('alert')).toHaveTextContent('Trying again…');
  expect(screen.queryByRole('button', { name: 'Retry' })).not.toBeInTheDocument();
});

it('replaces the current notice with a new one', () => {
  render(<NoticeToast />);
  show({ kind: 'error', id: 'a', message: 'First.' });
  show({ kind: 'info', id: 'b', message: 'Second.' });
  expect(screen.getAllByRole('alert')).toHaveLength(1);
  expect(screen.getByRole('alert')).toHaveTextContent('Second.');
});

it('stays usable above an open dialog', () => {
  render(
    <>
      <Modal open labelledBy="t">
        <h2 id="t">History</h2>
      </Modal>
      <NoticeToast />
    </>,
  );
  const run = vi.fn();
  show({ kind: 'warning', id: 'rc-reconnect', message: 'RingCentral needs to be reconnected.', action: { label: 'Open Settings', run } });
  // Drawn after the dialog in the body and on a higher layer, outside the dialog's subtree.
  const bar = screen.getByRole('alert');
  expect(screen.getByRole('dialog').contains(bar)).toBe(false);
  expect(bar.parentElement).toHaveClass('z-[70]');
  fireEvent.click(screen.getByRole('button', { name: 'Open Settings' }));
  expect(run).toHaveBeenCalledOnce();
});
