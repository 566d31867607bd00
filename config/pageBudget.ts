// The budget of the main page's start: the JavaScript that runs before its first paint,
// that is its entry chunk and every chunk the entry imports statically (they are fetched
// and run before the entry itself). Lazily loaded surfaces are not counted. The page build
// prints these sizes and fails when the budget is exceeded; the README's benchmark section
// says why the number is what it is. Sizes are of the minified, uncompressed files.
export const MAIN_ENTRY_BUDGET_BYTES = 530_000;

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

/** The build's report; the sentence that fails the build when over budget, else null. */
export function budgetReport(size: EntrySize, budget = MAIN_ENTRY_BUDGET_BYTES): { lines: string[]; error: string | null } {
  const lines = [
    `main page before first paint: ${kb(size.totalBytes)} of ${kb(budget)} (${size.files
      .map((f) => `${f.fileName.replace(/^assets\//, '')} ${kb(f.bytes)}`)
      .join(', ')}); loaded on first use: ${kb(size.lazyBytes)}`,
  ];
  const error =
    size.totalBytes > budget
      ? `The main page runs ${kb(size.totalBytes)} of JavaScript before its first paint, over its budget of ${kb(budget)} ` +
        `(config/pageBudget.ts). Load the new code on first use (src/app/main/lazySurfaces.tsx) instead of from the entry.`
      : null;
  return { lines, error };
}

/** The page build's plugin: prints the main page's start size and fails over budget. */
export function pageBudgetPlugin(budget = MAIN_ENTRY_BUDGET_BYTES) {
  return {
    name: 'rozeviz-page-budget',
    apply: 'build' as const,
    generateBundle(this: { error(message: string): never }, _options: unknown, bundle: Record<string, BuiltChunk>) {
      const size = entrySize(bundle, 'main');
      if (!size) return;
      const { lines, error } = budgetReport(size, budget);
      for (const line of lines) console.log(line);
      if (error) this.error(error);
    },
  };
}
