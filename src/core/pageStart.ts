// Every page starts the same way, in this order: the context-menu rule, the press
// feedback, the stored accent, then the first render. The accent goes before the render
// so the first frame already has the user's colour.
import { createElement, StrictMode, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { applyStoredAccent } from './accent';
import { ErrorBoundary } from './ErrorBoundary';
import { suppressContextMenu } from './contextMenu';
import { installPressFeedback } from './pressFeedback';

/** Starts a page and renders `app` into the element with id `rootId`. */
export function startPage(app: ReactNode, rootId = 'root'): Root {
  const container = document.getElementById(rootId);
  if (!container) throw new Error(`This page has no element with id "${rootId}" to render into.`);
  suppressContextMenu();
  installPressFeedback();
  applyStoredAccent();
  const root = createRoot(container);
  // A render failure anywhere below leaves a sentence, not an empty window.
  root.render(createElement(StrictMode, null, createElement(ErrorBoundary, { name: `The page in #${rootId}`, window: true }, app)));
  return root;
}

/**
 * Settles once the page has loaded (at once when it already has). Code the first view does
 * not show waits for it, so that its fetching and running never hold up the page's load:
 * the first view's fonts and styles arrive first.
 */
export function afterPageLoad(): Promise<void> {
  // No document at all (a worker, a test torn down): nothing to wait for.
  if (typeof document === 'undefined' || document.readyState === 'complete') return Promise.resolve();
  return new Promise((resolve) => window.addEventListener('load', () => resolve(), { once: true }));
}
