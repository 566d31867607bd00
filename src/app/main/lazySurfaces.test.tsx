// Surfaces loaded on first use: nothing of theirs mounts before the first opening; opened
// before their code has arrived they wait for it, once it has arrived they open at once.
import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../test/fakeShell';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { LazySettings, preloadSurfaces } from './lazySurfaces';
import { heavyTestFile, scaled } from '../../test/time';

heavyTestFile();

const settingsNav = () => screen.queryByRole('navigation', { name: 'Settings sections' });

beforeEach(() => {
  installFakeShell();
  useUiStore.setState({ ...initialUiData() });
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
});
afterEach(() => removeFakeShell());

it('mounts nothing until first opened, then waits for the code; once it has arrived the page opens at once', async () => {
  const first = render(<LazySettings />);
  expect(first.container.innerHTML).toBe('');
  useUiStore.setState({ openModal: 'settings' });
  first.rerender(<LazySettings />);
  expect(await screen.findByRole('navigation', { name: 'Settings sections' }, { timeout: scaled(10_000) })).toBeInTheDocument();
  first.unmount();

  await preloadSurfaces();
  render(<LazySettings />);
  expect(settingsNav()).toBeInTheDocument();
});
