import { inject, vi } from 'vitest';

/** `ms` on this machine: a quiet machine's bound times the run's scale (vite.config.ts). */
export function scaled(ms: number): number {
  return ms * inject('testTimeScale');
}

/**
 * For a file whose tests mount whole surfaces (and load their code on first use) or walk
 * large tables: each of its tests may take a quiet machine's 15 s, scaled, instead of the
 * run's default.
 */
export function heavyTestFile(): void {
  vi.setConfig({ testTimeout: scaled(15_000) });
}
