// The pages look like an application, not a web page: the browser's context menu
// ("Back", "Reload", "Inspect") appears only where it helps, that is for editing text
// and for copying a selection.

const EDITABLE = 'input, textarea, [contenteditable=""], [contenteditable="true" i]';

/** True when a context-menu request on `target` should get the browser's menu. */
export function allowsBrowserMenu(target: EventTarget | null, doc: Document = document): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(EDITABLE)) return true;
  const selection = doc.getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString().trim() !== '';
}

/**
 * Cancels the browser's context menu everywhere except in editable fields and while
 * text is selected. Every page calls it once at start; returns the undo for tests.
 */
export function suppressContextMenu(enabled = true): () => void {
  if (!enabled) return () => undefined;
  const onContextMenu = (event: MouseEvent) => {
    if (!allowsBrowserMenu(event.target, document)) event.preventDefault();
  };
  document.addEventListener('contextmenu', onContextMenu);
  return () => document.removeEventListener('contextmenu', onContextMenu);
}
