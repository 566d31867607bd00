import { act, fireEvent, screen } from '@testing-library/react';
import '../test/pointerEvent';
import { afterEach, expect, it, vi } from 'vitest';
import { WINDOW_FAILED_TEXT } from './ErrorBoundary';
import { STORAGE_KEYS } from './storage';
import { startPage } from './pageStart';
import type { Root } from 'react-dom/client';

let root: Root | undefined;

afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  document.body.innerHTML = '';
  document.documentElement.removeAttribute('style');
  localStorage.clear();
});

it('suppresses the context menu and renders the page', () => {
  document.body.innerHTML = '<div id="root"></div>';
  act(() => {
    root = startPage(<p>Widget ready</p>);
  });
  expect(screen.getByText('Widget ready')).toBeInTheDocument();
  expect(fireEvent.contextMenu(screen.getByText('Widget ready'))).toBe(false);
});

it('says which element is missing instead of failing somewhere inside React', () => {
  expect(() => startPage(<p />, 'app')).toThrow('This page has no element with id "app" to render into.');
});

it('applies the stored accent before the first render and installs the press feedback', () => {
  localStorage.setItem(STORAGE_KEYS.accent, '#10b981');
  document.body.innerHTML = '<div id="root"></div>';
  let accentAtFirstRender = '';
  function Page() {
    accentAtFirstRender ||= document.documentElement.style.getPropertyValue('--lf-accent-500');
    return <button>Start</button>;
  }
  act(() => {
    root = startPage(<Page />);
  });
  expect(accentAtFirstRender).toBe('16 185 129');
  fireEvent.pointerDown(screen.getByRole('button', { name: 'Start' }), { button: 0 });
  expect(screen.getByRole('button', { name: 'Start' }).style.transform).toMatch(/^scale\(0\.9650\)$/);
});

it('a page that throws while rendering says so in a sentence instead of an empty window', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  document.body.innerHTML = '<div id="root"></div>';
  function Broken(): never {
    throw new Error('no pickup');
  }
  act(() => {
    root = startPage(<Broken />);
  });
  expect(screen.getByRole('alert')).toHaveTextContent(WINDOW_FAILED_TEXT);
  vi.restoreAllMocks();
});
