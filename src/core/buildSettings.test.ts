// @vitest-environment node
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { loadBuildSettings } from '../../config/loadSettings';
import { buildSettings } from './buildSettings';

it('hands the pages the validated settings of the configured file', () => {
  const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
  expect(buildSettings).toEqual(loadBuildSettings(process.env, repoRoot).settings);
  expect(Object.isFrozen(buildSettings)).toBe(true);
});
