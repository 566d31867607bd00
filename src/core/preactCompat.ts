// What the pages import as `react` (vite.config.ts): Preact's compatibility layer, with the
// one hook whose answer it gets wrong. Its useId counts per render root and a portal's
// content can start its own count, so a field shown later inside a dialog could get the id
// of the dialog's title, and its label would name the title. The pages render only in the
// engine, never on a server, so one count for the page is enough.
import compat, { useState } from 'preact/compat';

// @ts-expect-error -- the layer's types say `export =`; its module has the named exports.
export * from 'preact/compat';

let lastId = 0;

/** An id unique in the page, kept by the component for its lifetime. */
export function useId(): string {
  const [id] = useState(() => `:r${(++lastId).toString(36)}:`);
  return id;
}

export default { ...compat, useId };
