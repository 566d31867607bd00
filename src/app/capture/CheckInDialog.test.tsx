import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { CheckInDialog } from './CheckInDialog';

let shell: FakeShell;

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

const ask = (seconds = 60) => act(() => shell.deliver('capture:check-in', { state: 'asking', answerWithinSeconds: seconds }));
const calls = () => shell.invoke.mock.calls.map((c) => c[0]);

it('asks, counts down to 0s, and keeps listening on Escape', async () => {
  render(<CheckInDialog />);
  ask(3);
  const dialog = screen.getByRole('alertdialog', { name: 'Still on the call?' });
  expect(dialog.textContent).toContain(
    "RozevIZ has been listening for a while. It will stop in 3s unless you say you're still on the call.",
  );
  expect(document.activeElement?.textContent).toBe('Keep listening');
  act(() => vi.advanceTimersByTime(5000));
  expect(dialog.textContent).toContain('It will stop in 0s');
  fireEvent.keyDown(document, { key: 'Escape' });
  expect(screen.queryByRole('alertdialog')).toBeNull();
  expect(calls()).toEqual(['capture_keep_listening']);
});

it('answers with the buttons; a click beside the question does not close it', () => {
  render(<CheckInDialog />);
  ask();
  fireEvent.click(screen.getByRole('alertdialog'));
  expect(screen.getByRole('alertdialog')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Stop now' }));
  expect(calls()).toEqual(['stop_capture']);
  ask();
  fireEvent.click(screen.getByRole('button', { name: 'Keep listening' }));
  expect(calls()).toEqual(['stop_capture', 'capture_keep_listening']);
});

it('tells that it stopped, and closes on answered', () => {
  render(<CheckInDialog />);
  ask();
  act(() => shell.deliver('capture:check-in', { state: 'stopped' }));
  expect(screen.queryByRole('alertdialog')).toBeNull();
  expect(screen.getByText('Nobody answered, so RozevIZ stopped the capture. Anything captured before that is kept.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'OK' }));
  expect(screen.queryByText('Stopped listening')).toBeNull();
  ask();
  act(() => shell.deliver('capture:check-in', { state: 'answered' }));
  expect(screen.queryByRole('alertdialog')).toBeNull();
  expect(calls()).toEqual([]);
});
