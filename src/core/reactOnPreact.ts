// What the pages import as 'react' (vite.config.ts): Preact's React layer, with one hook
// of our own. Preact numbers useId per render root and a portal starts a new root, so a
// dialog's ids repeated the page's ("P0-0" twice) and a label named the wrong element.
// An id per mounted component, never reused, is all the pages need (they render in the
// engine only, never on a server).
import { useState } from 'preact/hooks';

// The pages are typed against React's declarations; Preact's compat declarations are a
// CommonJS `export =`, which TypeScript will not re-export, though the module itself is ESM.
// @ts-expect-error TS2498
export * from 'preact/compat';
export { default } from 'preact/compat';

let nextId = 0;

export function useId(): string {
  const [id] = useState(() => `lf-id-${(nextId++).toString(36)}`);
  return id;
}
