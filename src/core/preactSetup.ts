// The pages are written against React and rendered by Preact (vite.config.ts). Two of
// React's behaviours they rely on are given back here, once for every page.
import { options, type VNode } from 'preact';

// When effects run. Preact's default waits for the next animation frame, with a 100 ms
// timer for a frame that never comes; a hidden window (the widget, the call popup) draws
// no frames, so each of its effects would wait for that timer. A shown page still paints
// first and then runs its effects, as before; a hidden one runs them in the next task, as
// React's scheduler does.
const effectTasks = new MessageChannel();
const pendingEffects: (() => void)[] = [];
let waiting = false;

function runPendingEffects(): void {
  waiting = false;
  for (const run of pendingEffects.splice(0)) run();
}
effectTasks.port1.onmessage = runPendingEffects;

options.requestAnimationFrame = (run: () => void) => {
  pendingEffects.push(run);
  if (waiting) return;
  waiting = true;
  const post = () => effectTasks.port2.postMessage(null);
  if (document.visibilityState === 'hidden') {
    post();
    return;
  }
  let posted = false;
  const afterFrame = () => {
    if (posted) return;
    posted = true;
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    post();
  };
  const timer = setTimeout(afterFrame, 100);
  const frame = requestAnimationFrame(afterFrame);
};

/** Runs the effects waiting for their frame now (the page tests' act ends with it, as React's does). */
export function flushPendingEffects(): void {
  runPendingEffects();
}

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
