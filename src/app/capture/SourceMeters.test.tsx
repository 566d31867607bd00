import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { applyAudioLevel } from '../../core/audio/meters';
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
    Array.from(screen.getByRole('img', { name: `${source} level` }).children).map((b) => (b as HTMLElement).style.height);
  expect(heights('System Audio').every((h) => h === '50%')).toBe(true);
  expect(heights('Microphone').every((h) => h === '2%')).toBe(true);
});
