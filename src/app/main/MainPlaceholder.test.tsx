import { render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../test/fakeShell';
import { MainPlaceholder } from './MainPlaceholder';

afterEach(removeFakeShell);

it('shows the product name and the shell version', async () => {
  installFakeShell('0.9.3');
  render(<MainPlaceholder />);
  expect(screen.getByRole('heading', { name: 'RozevIZ' })).toBeInTheDocument();
  expect(await screen.findByText('v0.9.3')).toBeInTheDocument();
});

it('shows no version line in a plain browser', async () => {
  render(<MainPlaceholder />);
  expect(screen.getByRole('heading', { name: 'RozevIZ' })).toBeInTheDocument();
  await Promise.resolve();
  expect(screen.queryByText(/^v\d/)).not.toBeInTheDocument();
});
