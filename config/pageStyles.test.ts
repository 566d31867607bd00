// @vitest-environment node
// Each page's stylesheet is built from the modules that page runs, and from no other page's.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';
import { pageSources } from './pageSources';

const repo = fileURLToPath(new URL('..', import.meta.url));

// Whether the stylesheet has a rule for exactly this (escaped) selector.
const hasRule = (css: string, selector: string) => css.includes(`\n${selector}{`) || css.includes(`\n${selector} {`);

async function buildStyles(page: string): Promise<string> {
  const from = join(repo, 'src/styles', `${page}.css`);
  const result = await postcss([tailwindcss()]).process(await readFile(from, 'utf8'), { from });
  return result.css;
}

describe('page styles', () => {
  // Rules for classes written only in the main window's markup (a settings link's underline
  // offset, a back-office grid) must not reach the two small windows, and their own must.
  it.each([
    ['widget', ['.basis-36', '.min-w-\\[12rem\\]']],
    ['callprompt', ['.shadow-black\\/50', '.py-3\\.5']],
  ])('the %s page holds its own classes and not the main window’s', async (page, own) => {
    const css = await buildStyles(page);
    for (const selector of own) expect(hasRule(css, selector), selector).toBe(true);
    expect(hasRule(css, '.underline-offset-2')).toBe(false);
    expect(css.length).toBeLessThan((await buildStyles('main')).length / 2);
  });

  it('the main window still has every class the settings page writes', async () => {
    expect(hasRule(await buildStyles('main'), '.underline-offset-2')).toBe(true);
  });
});

describe('pageSources', () => {
  const rel = (files: string[]) => files.map((f) => relative(repo, f));

  it('follows static and dynamic imports from the page’s module script, our modules only', () => {
    const files = rel(pageSources(join(repo, 'src/widget.html')));
    expect(files).toEqual(
      expect.arrayContaining([
        'src/widget.html',
        'src/app/widget/main.tsx',
        'src/app/widget/WidgetApp.tsx',
        // Reached only through import() of the lazily drawn route card.
        'src/app/features/route/RouteMap.tsx',
      ]),
    );
    expect(files).not.toContain('src/app/features/settings/SettingsModal.tsx');
    expect(files.every((f) => f.startsWith('src/'))).toBe(true);
  });

  it('a page without a module script is refused with a sentence', () => {
    const dir = mkdtempSync(join(tmpdir(), 'page-sources-'));
    try {
      mkdirSync(join(dir, 'app'));
      writeFileSync(join(dir, 'empty.html'), '<!doctype html><title>x</title>');
      expect(() => pageSources(join(dir, 'empty.html'))).toThrow(/names no module script/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
