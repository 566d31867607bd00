// The pages' start budgets: what counts as run before the first paint, and the failure.
import { describe, expect, it } from 'vitest';
import { budgetReport, entrySize, pageBudgetPlugin, type BuiltChunk } from './pageBudget';

const chunk = (fileName: string, bytes: number, more: Partial<BuiltChunk> = {}): BuiltChunk => ({
  type: 'chunk',
  fileName,
  code: 'x'.repeat(bytes),
  imports: [],
  dynamicImports: [],
  ...more,
});

// main imports a shared chunk statically (which imports vendor) and settings lazily; settings
// shares vendor and imports its own lazy part. The widget entry and a stylesheet are not counted.
const bundle: Record<string, BuiltChunk> = {
  'assets/main.js': chunk('assets/main.js', 100, {
    isEntry: true,
    name: 'main',
    imports: ['assets/shared.js'],
    dynamicImports: ['assets/settings.js'],
  }),
  'assets/shared.js': chunk('assets/shared.js', 40, { imports: ['assets/vendor.js'] }),
  'assets/vendor.js': chunk('assets/vendor.js', 60, { imports: ['assets/shared.js'] }),
  'assets/settings.js': chunk('assets/settings.js', 25, {
    imports: ['assets/vendor.js', 'assets/main.js'],
    dynamicImports: ['assets/deep.js'],
  }),
  'assets/deep.js': chunk('assets/deep.js', 5),
  'assets/widget.js': chunk('assets/widget.js', 1000, { isEntry: true, name: 'widget', imports: ['assets/shared.js'] }),
  'assets/main.css': { type: 'asset', fileName: 'assets/main.css' },
};

describe('the main page start budget', () => {
  it('counts the entry and its static imports once each, and apart from them what loads on first use', () => {
    const size = entrySize(bundle, 'main')!;
    expect(size.files.map((f) => f.fileName).sort()).toEqual(['assets/main.js', 'assets/shared.js', 'assets/vendor.js']);
    expect(size.totalBytes).toBe(200);
    expect(size.lazyBytes).toBe(30);
    expect(entrySize(bundle, 'nothing')).toBeNull();
  });

  it('passes at the budget and fails over it with a sentence that says where the number is', () => {
    const size = entrySize(bundle, 'main')!;
    expect(budgetReport(size, 200).error).toBeNull();
    expect(budgetReport(size, 200).lines[0]).toContain('main page before first paint: 0.2 kB of 0.2 kB');
    const over = budgetReport(size, 199).error;
    expect(over).toMatch(/over its budget of 0\.2 kB \(config\/pageBudget\.ts\)/);
    expect(over).toMatch(/Load the new code on first use/);
  });
});

describe('the page build check', () => {
  // Runs the plugin on the bundle; answers the build's failure message, or null.
  const build = (budgets: Record<string, number>) => {
    const plugin = pageBudgetPlugin(budgets);
    try {
      plugin.generateBundle.call(
        {
          error(message: string): never {
            throw new Error(message);
          },
        },
        null,
        bundle,
      );
      return null;
    } catch (e) {
      return (e as Error).message;
    }
  };

  it.each([
    ['every page within its budget', { main: 200, widget: 1100 }, []],
    ['the widget over', { main: 200, widget: 1099 }, ['widget']],
    ['both over', { main: 199, widget: 1099 }, ['main', 'widget']],
  ])('checks each page against its own number: %s', (_what, budgets, over) => {
    const error = build(budgets);
    if (!over.length) expect(error).toBeNull();
    for (const page of ['main', 'widget'])
      if (over.includes(page)) expect(error).toContain(`The ${page} page runs`);
      else expect(error ?? '').not.toContain(`The ${page} page runs`);
  });

  it('fails for a page that has no budget', () => {
    expect(build({ main: 200 })).toBe('The widget page has no start budget: give it one in config/pageBudget.ts.');
  });
});
