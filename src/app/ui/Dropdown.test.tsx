import '../../test/pointerEvent';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installManualFrames, type ManualFrames } from '../../test/frames';
import { Dropdown, nextEnabled, type DropdownOption } from './Dropdown';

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

const ROLES: DropdownOption[] = [
  { value: 'owner', label: 'Owner' },
  { value: 'admin', label: 'Admin', disabled: true },
  { value: 'dispatcher', label: 'Dispatcher', description: 'Captures loads' },
];

function RolePicker({
  initial,
  options = ROLES,
  onChange = () => undefined,
}: {
  initial: string | null;
  options?: DropdownOption[];
  onChange?: (value: string) => void;
}) {
  const [value, setValue] = useState(initial);
  return (
    <Dropdown
      value={value}
      options={options}
      ariaLabel="Role"
      onChange={(next) => {
        onChange(next);
        setValue(next);
      }}
    />
  );
}

const trigger = () => screen.getByRole('button', { name: 'Role' });
/** What the trigger shows: its front value slot. */
const shownValue = () => trigger().querySelector('.lf-dropdown-slot:not([aria-hidden])')?.textContent ?? null;
const list = () => screen.getByRole('listbox', { name: 'Role' });
const activeLabel = () => list().querySelector('.is-active')?.textContent ?? null;
const key = (name: string) => fireEvent.keyDown(list(), { key: name });

function openWithKeyboard() {
  fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
  expect(trigger()).toHaveAttribute('aria-expanded', 'true');
}

describe('Dropdown', () => {
  it.each([
    ['a known value', 'dispatcher', 'Dispatcher'],
    ['a value no option has', 'viewer', 'Select…'],
    ['no value', null, 'Select…'],
  ])('shows %s in the trigger', (_, value, shown) => {
    render(<RolePicker initial={value} />);
    expect(shownValue()).toBe(shown);
  });

  it('moves with the arrows, wrapping round and skipping disabled options', () => {
    render(<RolePicker initial="dispatcher" />);
    openWithKeyboard();
    expect(activeLabel()).toContain('Dispatcher');
    key('ArrowDown');
    expect(activeLabel()).toBe('Owner');
    key('ArrowDown');
    expect(activeLabel()).toContain('Dispatcher'); // Admin is disabled
    key('ArrowUp');
    expect(activeLabel()).toBe('Owner');
    key('End');
    expect(activeLabel()).toContain('Dispatcher');
    key('Home');
    expect(activeLabel()).toBe('Owner');
  });

  it('keeps the active option when every option is disabled', () => {
    const locked = ROLES.map((option) => ({ ...option, disabled: true }));
    const onChange = vi.fn();
    render(<RolePicker initial="admin" options={locked} onChange={onChange} />);
    openWithKeyboard();
    expect(activeLabel()).toBe('Admin');
    key('ArrowDown');
    key('ArrowUp');
    expect(activeLabel()).toBe('Admin');
    key('Enter');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('ignores a second choice within 240 ms, then closes and gives the trigger the focus', () => {
    const onChange = vi.fn();
    render(<RolePicker initial="owner" onChange={onChange} />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole('option', { name: /Dispatcher/ }));
    act(() => vi.advanceTimersByTime(200));
    fireEvent.click(screen.getByRole('option', { name: 'Owner' }));
    expect(onChange.mock.calls).toEqual([['dispatcher']]);
    expect(trigger()).toHaveAttribute('aria-expanded', 'true');

    act(() => vi.advanceTimersByTime(40));
    expect(trigger()).toHaveAttribute('aria-expanded', 'false');
    expect(trigger()).toHaveFocus();
    expect(shownValue()).toBe('Dispatcher');
  });

  it('closes without a change when the selected option is chosen again', () => {
    const onChange = vi.fn();
    render(<RolePicker initial="owner" onChange={onChange} />);
    openWithKeyboard();
    key('Enter');
    act(() => vi.advanceTimersByTime(240));
    expect(onChange).not.toHaveBeenCalled();
    expect(trigger()).toHaveAttribute('aria-expanded', 'false');
  });

  it('chooses the active option with Enter and marks it selected', () => {
    const onChange = vi.fn();
    render(<RolePicker initial="owner" onChange={onChange} />);
    openWithKeyboard();
    key('ArrowUp');
    key('Enter');
    expect(onChange).toHaveBeenCalledWith('dispatcher');
    expect(screen.getByRole('option', { name: /Dispatcher/ })).toHaveAttribute('aria-selected', 'true');
  });

  it('closes on Escape without the dialog behind it hearing the key', () => {
    const dialogEscape = vi.fn();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dialogEscape();
    };
    document.addEventListener('keydown', onKeyDown);
    try {
      render(<RolePicker initial="owner" />);
      openWithKeyboard();
      key('Escape');
      expect(trigger()).toHaveAttribute('aria-expanded', 'false');
      expect(trigger()).toHaveFocus();
      expect(dialogEscape).not.toHaveBeenCalled();
    } finally {
      document.removeEventListener('keydown', onKeyDown);
    }
  });
});

describe('nextEnabled', () => {
  const opts = (...disabled: boolean[]) => disabled.map((d) => ({ disabled: d }));
  it.each([
    [opts(false, false, false), 2, 1, 0],
    [opts(false, true, false), 0, 1, 2],
    [opts(false, true, false), 0, -1, 2],
    [opts(true, false, true), 1, 1, 1],
    [opts(true, true), 0, 1, 0],
  ])('%j from %i by %i gives %i', (options, from, step, expected) => {
    expect(nextEnabled(options, from, step as 1 | -1)).toBe(expected);
  });
});
