import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { DEFAULT_ACCENT } from '../../../core/accent';
import { accentStore } from '../../../core/accentStore';
import { AccentHexField, HEX_ERROR_TEXT } from './AccentHexField';

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
  accentStore.setState({ accent: DEFAULT_ACCENT });
});

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});

const field = () => screen.getByRole('textbox', { name: 'Accent colour hex' });
const accent = () => accentStore.getState().accent;
const sentAccents = () => shell.emit.mock.calls.filter(([event]) => event === 'theme:accent').map(([, hex]) => hex);

/** Types the text one character at a time, as a person does. */
function typeInto(input: HTMLElement, text: string) {
  let value = '';
  for (const char of text) {
    value += char;
    fireEvent.change(input, { target: { value } });
  }
}

describe('AccentHexField', () => {
  it('shows the current accent', () => {
    render(<AccentHexField />);
    expect(field()).toHaveValue(DEFAULT_ACCENT);
  });

  it('takes a six-digit colour typed character by character, without applying "#10b" on the way', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '' } });
    typeInto(field(), '#10b981');
    expect(field()).toHaveValue('#10b981');
    expect(accent()).toBe('#10b981');
    expect(sentAccents()).toEqual(['#10b981']);
  });

  it('keeps what is typed while focused, and shows the normalised accent once left', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '#000000' } });
    expect(accent()).toBe('#838383');
    expect(field()).toHaveValue('#000000');
    fireEvent.blur(field());
    expect(field()).toHaveValue('#838383');
  });

  it('applies a three-digit colour when the field is left', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '#f43' } });
    expect(accent()).toBe(DEFAULT_ACCENT);
    fireEvent.blur(field());
    expect(accent()).toBe('#ff4433');
    expect(field()).toHaveValue('#ff4433');
  });

  it('applies a three-digit colour on Enter', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '0ea' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(accent()).toBe('#00eeaa');
  });

  it('says what is wrong only once an invalid text is left, and keeps the text', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '#1' } });
    fireEvent.change(field(), { target: { value: '#10' } });
    expect(screen.queryByRole('alert')).toBeNull();

    fireEvent.blur(field());
    expect(screen.getByRole('alert')).toHaveTextContent(HEX_ERROR_TEXT);
    expect(field()).toHaveAttribute('aria-invalid', 'true');
    expect(field()).toHaveAccessibleDescription(HEX_ERROR_TEXT);
    expect(field()).toHaveValue('#10');
    expect(accent()).toBe(DEFAULT_ACCENT);

    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '#10b' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('puts the accent back when left empty', () => {
    render(<AccentHexField />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '' } });
    fireEvent.blur(field());
    expect(field()).toHaveValue(DEFAULT_ACCENT);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('follows an accent chosen elsewhere unless it is being typed in', () => {
    render(<AccentHexField />);
    act(() => accentStore.getState().setAccent('#14b8a6'));
    expect(field()).toHaveValue('#14b8a6');

    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: '#0e' } });
    act(() => accentStore.getState().setAccent('#f59e0b'));
    expect(field()).toHaveValue('#0e');
  });
});
