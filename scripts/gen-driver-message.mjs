// The backend sends the same driver message that the pages copy, so its copy of the
// message builder is generated from the pages' source rather than written twice:
//   node scripts/gen-driver-message.mjs          writes backend/functions/_shared/driverMessage.js
//   node scripts/gen-driver-message.mjs --check  fails when that file is out of date
import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = new URL('../', import.meta.url);
const source = fileURLToPath(new URL('src/core/loads/driverMessage.ts', root));
const target = fileURLToPath(new URL('backend/functions/_shared/driverMessage.js', root));

export async function generated() {
  const result = await build({
    entryPoints: [source],
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    target: 'es2022',
    write: false,
    legalComments: 'none',
  });
  const banner =
    '// Generated from src/core/loads/driverMessage.ts by scripts/gen-driver-message.mjs: do not edit.\n' +
    '// The backend builds the same driver message as the pages copy.\n';
  // Paths in esbuild's comments are left out, so the file does not depend on where it was made.
  return banner + result.outputFiles[0].text.replace(/^\/\/ .*\n/gm, '');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const text = await generated();
  if (process.argv.includes('--check')) {
    if (readFileSync(target, 'utf8') !== text) {
      console.error('backend/functions/_shared/driverMessage.js is out of date: run node scripts/gen-driver-message.mjs');
      process.exit(1);
    }
  } else {
    writeFileSync(target, text);
  }
}
