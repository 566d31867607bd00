// The source files one page can run: its HTML file, the module its script tag names, and
// every module reached from there through static or dynamic imports. The style build scans
// only these for class names, so each page's stylesheet holds the rules of its own markup
// and not those of the other two pages.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve, sep } from 'node:path';
import ts from 'typescript';

const options: ts.CompilerOptions = { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler, allowJs: true, jsx: ts.JsxEmit.ReactJSX };
const MODULE_SCRIPT = /<script\b[^>]*\btype=["']module["'][^>]*\bsrc=["']([^"']+)["']/gi;

/** Absolute paths of the page's HTML file and of every source module it can run, sorted. */
export function pageSources(htmlFile: string, srcDir = dirname(htmlFile)): string[] {
  const root = resolve(srcDir) + sep;
  const html = readFileSync(htmlFile, 'utf8');
  const found = new Set<string>([resolve(htmlFile)]);
  const pending = [...html.matchAll(MODULE_SCRIPT)].map((m) =>
    m[1]!.startsWith('/') ? join(root, m[1]!) : resolve(dirname(htmlFile), m[1]!),
  );
  if (pending.length === 0) throw new Error(`${htmlFile} names no module script to start the page from.`);
  while (pending.length) {
    const file = pending.pop()!;
    if (found.has(file)) continue;
    found.add(file);
    const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
    for (const { fileName } of importedFiles) {
      const target = ts.resolveModuleName(fileName, file, options, ts.sys).resolvedModule?.resolvedFileName;
      // Only our own modules carry our markup; packages and declaration files are left out.
      if (target && target.startsWith(root) && !target.endsWith('.d.ts') && !target.includes(`${sep}node_modules${sep}`))
        pending.push(target);
    }
  }
  return [...found].sort();
}
