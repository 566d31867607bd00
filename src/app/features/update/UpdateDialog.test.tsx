import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUiStore } from '../../stores/uiStore';
import UpdateDialog, { progressPercent } from './UpdateDialog';
import { resetUpdateStore, useUpdateStore, type UpdateState } from './updateStore';

const set = (s: Partial<UpdateState>) => act(() => useUpdateStore.setState(s));

describe('UpdateDialog', () => {
  beforeEach(() => {
    resetUpdateStore();
    useUiStore.setState({ openModal: null });
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [null, null],
    [{ downloaded: 10, total: null }, null],
    [{ downloaded: 10, total: 0 }, null],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 100, total: 100 }, 100],
    [{ downloaded: 150, total: 100 }, 100],
  ])('percentage of %j is %s', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it('a plain offer shows only when asked for, and closes on Later and Escape', () => {
    useUpdateStore.setState({ version: '0.9.3', update: { version: '0.9.4', notes: 'Line one\nLine two' } });
    render(<UpdateDialog />);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => useUiStore.getState().openModalByName('update'));
    expect(screen.getByRole('heading', { name: 'Update available' })).toBeTruthy();
    expect(screen.getByText("v0.9.4 is out. You're on v0.9.3.")).toBeTruthy();
    expect(screen.getByTestId('update-notes').textContent).toBe('Line one\nLine two');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(useUiStore.getState().openModal).toBeNull();
    act(() => useUiStore.getState().openModalByName('update'));
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(useUiStore.getState().openModal).toBeNull();
  });

  it('release notes are text, never markup', () => {
    useUpdateStore.setState({ version: '0.9.3', required: true, update: { version: '0.9.4', notes: '<img src=x onerror=alert(1)>' } });
    render(<UpdateDialog />);
    expect(screen.getByTestId('update-notes').textContent).toBe('<img src=x onerror=alert(1)>');
    expect(document.querySelector('img')).toBeNull();
  });

  it('a required offer stands at once, without Later, and Escape does not close it', () => {
    useUpdateStore.setState({ version: '0.9.3', required: true, update: { version: '0.9.4' } });
    render(<UpdateDialog />);
    expect(screen.getByRole('heading', { name: 'Update required' })).toBeTruthy();
    expect(screen.getByText('This version (v0.9.3) is no longer supported. Update to v0.9.4 to keep using RozevIZ.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Later' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('while installing: the bar and its line follow the progress, the buttons are disabled', () => {
    useUpdateStore.setState({ version: '0.9.3', update: { version: '0.9.4' }, installing: true, progress: null });
    useUiStore.setState({ openModal: 'update' });
    render(<UpdateDialog />);
    const bar = () => screen.getByTestId('update-bar').style.width;
    const line = () => screen.getByRole('status').textContent;
    expect([bar(), line()]).toEqual(['5%', 'Downloading…']);
    set({ progress: { downloaded: 42, total: 100 } });
    expect([bar(), line()]).toEqual(['42%', 'Downloading… 42%']);
    set({ progress: { downloaded: 100, total: 100 } });
    expect([bar(), line()]).toEqual(['100%', 'Installing — RozevIZ will restart']);
    expect((screen.getByRole('button', { name: 'Updating…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Later' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(useUiStore.getState().openModal).toBe('update');
  });

  it('shows the error line and, on the "store" channel, offers the Store', () => {
    useUpdateStore.setState({ version: '0.9.3', channel: 'store', update: { version: '0.9.4' }, error: 'Could not open the Microsoft Store. Update RozevIZ from your Library there.' });
    useUiStore.setState({ openModal: 'update' });
    render(<UpdateDialog />);
    expect(screen.getByRole('alert').textContent).toBe('Could not open the Microsoft Store. Update RozevIZ from your Library there.');
    expect(screen.getByRole('button', { name: 'Open Microsoft Store' })).toBeTruthy();
  });
});
