import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { DEFAULT_ACCENT } from '../../../core/accent';
import { accentStore } from '../../../core/accentStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { useLabsStore } from '../../stores/labsStore';
import { AppearanceSection } from './AppearanceSection';
import { LabsSection } from './LabsSection';

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  accentStore.setState({ accent: DEFAULT_ACCENT });
  useLabsStore.setState({ routeMap: false });
});
afterEach(() => {
  removeFakeShell();
});

const accentEvents = () => shell.emit.mock.calls.filter(([name]) => name === 'theme:accent').map(([, hex]) => hex);

it('a swatch sets the accent for every window, and the chosen one is pressed', () => {
  render(<AppearanceSection />);
  expect(screen.getByRole('button', { name: 'Tamberly purple' })).toHaveAttribute('aria-pressed', 'true');
  fireEvent.click(screen.getByRole('button', { name: 'Rose' }));
  expect(screen.getByRole('button', { name: 'Rose' })).toHaveAttribute('aria-pressed', 'true');
  expect(screen.getByRole('button', { name: 'Tamberly purple' })).toHaveAttribute('aria-pressed', 'false');
  expect(screen.getByTestId('accent-value')).toHaveTextContent('#f43f5e');
  expect(screen.getByRole('textbox', { name: 'Accent colour hex' })).toHaveValue('#f43f5e');
  fireEvent.click(screen.getByRole('button', { name: 'Rose' }));
  expect(accentEvents()).toEqual(['#f43f5e']);
});

it('the colour picker sets any colour at once, eased toward something readable', () => {
  render(<AppearanceSection />);
  fireEvent.input(screen.getByLabelText('Pick any colour'), { target: { value: '#000000' } });
  expect(accentStore.getState().accent).toBe('#838383');
  expect(accentEvents()).toEqual(['#838383']);
  expect(screen.queryAllByRole('button', { pressed: true })).toHaveLength(0);
});

it('the Labs route map switch is stored for both windows', () => {
  render(<LabsSection />);
  const routeMap = screen.getByRole('switch', { name: 'Route map' });
  fireEvent.click(routeMap);
  expect(routeMap).toBeChecked();
  expect(localStorage.getItem('rozeviz.experiments')).toBe('{"routeMap":true}');
});
