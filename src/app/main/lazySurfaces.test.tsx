// Surfaces loaded on first use: nothing of theirs mounts before the first opening; opened
// before their code has arrived they wait for it, once it has arrived they open at once.
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SURFACE_FAILED_TEXT } from '../../core/ErrorBoundary';
import { installFakeShell, removeFakeShell } from '../../test/fakeShell';
import { initialAccountData, useAccountStore } from '../stores/accountStore';
import { initialUiData, useUiStore } from '../stores/uiStore';
import { LazySettings, loadSurface, lazySurface, preloadSurfaces } from './lazySurfaces';
import { heavyTestFile, scaled } from '../../test/time';

heavyTestFile();

// The feedback surface stands for any surface that throws while it renders.
vi.mock('../features/feedback/FeedbackSurfaces', () => ({
  default: function Broken(): never {
    throw new Error('a route answer without pickup');
  },
}));

// The invitation banner stands for any surface mounted with the first view.
const invitationModule = vi.hoisted(() => ({ evaluated: 0 }));
vi.mock('../features/team/TeamInvitationBanner', async () => {
  invitationModule.evaluated += 1;
  const { createElement } = await import('react');
  return { default: () => createElement('p', null, 'Invitation banner') };
});

const settingsNav = () => screen.queryByRole('navigation', { name: 'Settings sections' });

beforeEach(() => {
  installFakeShell();
  useUiStore.setState({ ...initialUiData() });
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
});
afterEach(() => removeFakeShell());

// First in the file: the other cases fetch every surface's code.
it('a surface mounted with the first view asks for its code only once the page has loaded', async () => {
  let state: DocumentReadyState = 'loading';
  Object.defineProperty(document, 'readyState', { configurable: true, get: () => state });
  try {
    const Banner = lazySurface('invitationBanner');
    render(<Banner />);
    // Another chunk asked for after it has arrived: the banner's would have come with it.
    await loadSurface('myStats');
    expect(invitationModule.evaluated).toBe(0);

    state = 'complete';
    window.dispatchEvent(new Event('load'));
    expect(await screen.findByText('Invitation banner', {}, { timeout: scaled(10_000) })).toBeInTheDocument();
    expect(invitationModule.evaluated).toBe(1);
  } finally {
    delete (document as { readyState?: unknown }).readyState;
  }
});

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

it('a surface that throws while rendering shows a sentence in its place; the rest of the page keeps working', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const Feedback = lazySurface('feedback');
  const clicked = vi.fn();
  render(
    <>
      <button type="button" onClick={clicked}>
        History
      </button>
      <Feedback />
    </>,
  );
  expect(await screen.findByRole('alert', {}, { timeout: 10_000 })).toHaveTextContent(SURFACE_FAILED_TEXT);
  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  expect(clicked).toHaveBeenCalledTimes(1);
  vi.mocked(console.error).mockRestore();
});
