import { describe, expect, it } from 'vitest';
import { readShellVersion, type ShellGlobal } from './shellVersion';

describe('readShellVersion', () => {
  it.each<[string, ShellGlobal | undefined, string | null]>([
    ['outside the shell', undefined, null],
    ['a plain text', { version: '0.9.3' }, '0.9.3'],
    ['a function returning text', { version: () => '0.9.3' }, '0.9.3'],
    ['a function returning a promise', { version: () => Promise.resolve('0.9.3') }, '0.9.3'],
    ['a rejected promise', { version: () => Promise.reject(new Error('no bridge')) }, null],
    ['a throwing function', { version: () => { throw new Error('boom'); } }, null],
    ['no version member', {}, null],
    ['a non-text value', { version: 93 }, null],
    ['an empty text', { version: '  ' }, null],
  ])('%s', async (_case, shell, expected) => {
    await expect(readShellVersion(shell)).resolves.toBe(expected);
  });
});
