// Every page starts the same way, in this order: the context-menu rule, the press
// feedback, the stored accent, then the first render. The accent goes before the render
// so the first frame already has the user's colour.
import { createElement, StrictMode, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { applyStoredAccent } from './accent';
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
  root.render(createElement(StrictMode, null, app));
  return root;
}
