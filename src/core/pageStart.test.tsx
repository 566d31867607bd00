import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { startPage } from './pageStart';
import type { Root } from 'react-dom/client';

let root: Root | undefined;

afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  document.body.innerHTML = '';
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
