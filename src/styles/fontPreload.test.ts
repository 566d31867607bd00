// The main page fetches its first view's faces beside its scripts: each preloaded file must
// be one the page's styles name (else it is fetched for nothing, or fetched twice), and
// every Inter weight the page imports is preloaded (else its text is laid out again when
// the face arrives late).
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { expect, it } from 'vitest';

const src = resolve(import.meta.dirname, '..');
const read = (path: string) => readFileSync(path, 'utf8');

it('preloads exactly the Latin files of the Inter weights the main page imports', () => {
  const preloaded = [...read(resolve(src, 'index.html')).matchAll(/<link rel="preload" as="font"[^>]*href="([^"]+)"/g)].map(
    (m) => resolve(src, String(m[1])),
  );
  const entries = [resolve(src, 'app/main/main.tsx'), resolve(src, 'styles/interFonts.ts')];
  const sheets = entries.flatMap((file) =>
    [...read(file).matchAll(/import '(@fontsource\/inter\/[^']+\.css)'/g)].map((m) => resolve(src, '../node_modules', String(m[1]))),
  );
  expect(sheets.length).toBeGreaterThan(0);
  const named = sheets.flatMap((sheet) =>
    [...read(sheet).matchAll(/url\((\.\/files\/inter-latin-\d+-normal\.woff2)\)/g)].map((m) => resolve(dirname(sheet), String(m[1]))),
  );
  expect(new Set(preloaded)).toEqual(new Set(named));
  for (const file of preloaded) expect(existsSync(file), file).toBe(true);
});
