// The JavaScript each page runs before its first paint, read from the page build (dist/):
// the page's module script and the chunks it preloads, which are the ones it imports
// statically. The page build checks the same sizes against config/pageBudget.ts.
//   node bench/app/pages.mjs [DIST_DIR]
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const dist = process.argv[2] ?? 'dist';
const pages = [
  ['main', 'index.html'],
  ['widget', 'widget.html'],
  ['callprompt', 'callprompt.html'],
];
console.log('JavaScript before first paint (minified, uncompressed)');
for (const [name, file] of pages) {
  const html = readFileSync(join(dist, file), 'utf8');
  const scripts = [...html.matchAll(/<script type="module"[^>]*\ssrc="\/([^"]+\.js)"/g), ...html.matchAll(/<link rel="modulepreload"[^>]*\shref="\/([^"]+\.js)"/g)].map(
    (m) => m[1],
  );
  const files = [...new Set(scripts)].map((path) => ({ path, bytes: statSync(join(dist, path)).size }));
  const total = files.reduce((sum, f) => sum + f.bytes, 0);
  const kb = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
  console.log(`${name.padEnd(11)} ${kb(total).padStart(9)}  (${files.map((f) => `${f.path.replace(/^assets\//, '')} ${kb(f.bytes)}`).join(', ')})`);
}
