// The budgets of the pages' start: the JavaScript each page runs before its first paint,
// that is its entry chunk and every chunk the entry imports statically (they are fetched
// and run before the entry itself). Lazily loaded code is not counted. The page build
// prints these sizes and fails when a page exceeds its budget; the README's benchmark
// section says why the numbers are what they are. Sizes are of the minified, uncompressed
// files. One number per page, named by its entry (vite.config.ts): lower a number when
// code leaves a page's start, never raise it to make room for what can load later.
export const PAGE_BUDGET_BYTES: Readonly<Record<string, number>> = Object.freeze({
  main: 325_000,
  widget: 245_000,
  callprompt: 165_000,
});

/** What the budget reads of a built chunk (the bundler's output record has these fields). */
export interface BuiltChunk {
  type: 'chunk' | 'asset';
  fileName: string;
  isEntry?: boolean;
  name?: string;
  code?: string;
  imports?: string[];
  dynamicImports?: string[];
}

export interface EntrySize {
  entry: string;
  /** The entry chunk and its static imports, each once, with their sizes in bytes. */
  files: { fileName: string; bytes: number }[];
  totalBytes: number;
  /** Chunks only imported dynamically from these, fetched on first use. */
  lazyBytes: number;
}

const byteLength = (text: string) => new TextEncoder().encode(text).length;

/** The size of what the named entry runs before its own code, and of what it loads later. */
export function entrySize(bundle: Record<string, BuiltChunk>, entryName: string): EntrySize | null {
  const chunks = Object.values(bundle).filter((c): c is BuiltChunk & { type: 'chunk' } => c.type === 'chunk');
  const entry = chunks.find((c) => c.isEntry && c.name === entryName);
  if (!entry) return null;
  const byFile = new Map(chunks.map((c) => [c.fileName, c]));
  const eager = new Set<string>();
  const visit = (fileName: string) => {
    if (eager.has(fileName)) return;
    const chunk = byFile.get(fileName);
    if (!chunk) return;
    eager.add(fileName);
    for (const next of chunk.imports ?? []) visit(next);
  };
  visit(entry.fileName);
  const lazy = new Set<string>();
  const visitLazy = (fileName: string) => {
    if (eager.has(fileName) || lazy.has(fileName)) return;
    const chunk = byFile.get(fileName);
    if (!chunk) return;
    lazy.add(fileName);
    for (const next of [...(chunk.imports ?? []), ...(chunk.dynamicImports ?? [])]) visitLazy(next);
  };
  for (const fileName of eager) for (const next of byFile.get(fileName)?.dynamicImports ?? []) visitLazy(next);
  const size = (fileName: string) => byteLength(byFile.get(fileName)?.code ?? '');
  const files = [...eager].map((fileName) => ({ fileName, bytes: size(fileName) }));
  return {
    entry: entry.fileName,
    files,
    totalBytes: files.reduce((sum, f) => sum + f.bytes, 0),
    lazyBytes: [...lazy].reduce((sum, f) => sum + size(f), 0),
  };
}

const kb = (bytes: number) => `${(bytes / 1000).toFixed(1)} kB`;

/** The build's report on one page; the sentence that fails the build when over budget, else null. */
export function budgetReport(size: EntrySize, budget: number, page = 'main'): { lines: string[]; error: string | null } {
  const lines = [
    `${page} page before first paint: ${kb(size.totalBytes)} of ${kb(budget)} (${size.files
      .map((f) => `${f.fileName.replace(/^assets\//, '')} ${kb(f.bytes)}`)
      .join(', ')}); loaded on first use: ${kb(size.lazyBytes)}`,
  ];
  const error =
    size.totalBytes > budget
      ? `The ${page} page runs ${kb(size.totalBytes)} of JavaScript before its first paint, over its budget of ${kb(budget)} ` +
        `(config/pageBudget.ts). Load the new code on first use (src/app/main/lazySurfaces.tsx) instead of from the entry.`
      : null;
  return { lines, error };
}

/**
 * The page build's plugin: prints each page's start size and fails when any page is over
 * its budget (every page over it named in one message). A page built without a budget fails
 * too: each page gets its number here.
 */
export function pageBudgetPlugin(budgets: Readonly<Record<string, number>> = PAGE_BUDGET_BYTES) {
  return {
    name: 'rozeviz-page-budget',
    apply: 'build' as const,
    generateBundle(this: { error(message: string): never }, _options: unknown, bundle: Record<string, BuiltChunk>) {
      const errors: string[] = [];
      const entries = Object.values(bundle).filter((c) => c.type === 'chunk' && c.isEntry && c.name);
      for (const entry of entries) {
        const page = entry.name as string;
        const size = entrySize(bundle, page);
        if (!size) continue;
        const budget = budgets[page];
        if (budget === undefined) {
          errors.push(`The ${page} page has no start budget: give it one in config/pageBudget.ts.`);
          continue;
        }
        const { lines, error } = budgetReport(size, budget, page);
        for (const line of lines) console.log(line);
        if (error) errors.push(error);
      }
      if (errors.length) this.error(errors.join('\n'));
    },
  };
}
