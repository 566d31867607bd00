import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { applyAudioLevel, barPercent } from '../../core/audio/meters';
import { resetCaptureStoreForTests, useCaptureStore } from '../stores/captureStore';
import { meterSourcesFor, SourceMeters } from './SourceMeters';

afterEach(() => resetCaptureStoreForTests());

it.each([
  ['mic:1+system', ['mic', 'system']],
  ['mic:0', ['mic']],
  ['system:default', ['system']],
  ['', []],
])('meters for %s', (value, sources) => {
  expect(meterSourcesFor(value)).toEqual(sources);
});

it('shows one meter per source while capturing, each moved by its own source only', () => {
  useCaptureStore.setState({ isCapturing: false, selectedDeviceId: 'mic:0+system' });
  const { container } = render(<SourceMeters />);
  expect(container.textContent).toBe('');
  act(() => useCaptureStore.setState({ isCapturing: true }));
  expect(screen.getByTestId('source-meter-mic').textContent).toBe('Microphone');
  expect(screen.getByTestId('source-meter-system').textContent).toBe('System Audio');

  applyAudioLevel({ source: 'system', bars: Array(24).fill(0.5) });
  const heights = (source: string) =>
    Array.from(screen.getByRole('img', { name: `${source} level` }).children).map((b) => Math.round(barPercent(b as HTMLElement)));
  expect(heights('System Audio').every((h) => h === 50)).toBe(true);
  // The microphone's bars stay at their resting scale, set by the style sheet.
  expect(heights('Microphone').every((h) => Number.isNaN(h))).toBe(true);
  // The row is a fixed-size box that the page never lays out again for a report, and each
  // bar a layer of its own that the report only scales (the rules in capture.css).
  const row = screen.getByRole('img', { name: 'Microphone level' });
  expect(row).toHaveClass('lf-meter-bars');
  expect([...row.children].every((b) => b.classList.contains('lf-meter-bar') && (b as HTMLElement).style.height === '')).toBe(true);
});
