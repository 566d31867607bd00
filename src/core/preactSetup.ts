// The pages are written against React and rendered by Preact (vite.config.ts). Two of
// React's behaviours they rely on are given back here, once for every page.
import { options, type VNode } from 'preact';

// Effects run in a task right after the render, as React's scheduler runs them. Preact's
// default waits for the next animation frame, which a hidden window (the widget, the call
// popup) does not draw, falling back to a 100 ms timer the engine slows further there.
const effectTasks = new MessageChannel();
const pendingEffects: (() => void)[] = [];
effectTasks.port1.onmessage = () => {
  for (const run of pendingEffects.splice(0)) run();
};
options.requestAnimationFrame = (run: () => void) => {
  if (pendingEffects.push(run) === 1) effectTasks.port2.postMessage(null);
};

// React focuses an element rendered with `autoFocus` when the element is created. Preact
// only writes the attribute, and the engine honours that attribute once per document, at
// its first load, so a dialog opened later would not take the focus a keyboard user
// expects.

type Ref = ((el: Element | null) => void) | { current: Element | null } | null | undefined;

const focusedOnce = new WeakSet<Element>();
const previousVnodeHook = options.vnode;

options.vnode = (vnode: VNode) => {
  const props = vnode.props as { autoFocus?: unknown; autofocus?: unknown } | null;
  if (typeof vnode.type === 'string' && props && 'autoFocus' in props) {
    const wanted = Boolean(props.autoFocus);
    delete props.autoFocus;
    if (wanted) {
      const own = (vnode as { ref?: Ref }).ref;
      (vnode as { ref?: Ref }).ref = (el: Element | null) => {
        // The ref runs again on every render (it is a new function each time): focus only
        // the element's first appearance, as React does.
        if (el && !focusedOnce.has(el)) {
          focusedOnce.add(el);
          (el as HTMLElement).focus();
        }
        if (typeof own === 'function') own(el);
        else if (own) own.current = el;
      };
    }
  }
  previousVnodeHook?.(vnode);
};
