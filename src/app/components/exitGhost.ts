// A dialog that closes is already gone from React's tree; its exit is played by a copy
// of its last frame that nobody can reach (hidden from assistive technology, inert, no
// pointer) and that removes itself when the animation ends.

export interface ExitGhostOptions {
  /** "sink" drops the whole copy a little while fading; "fade" fades it; absent clears the backdrop. */
  root?: 'sink' | 'fade';
  /** Picks the panel inside the copy; the copy's first child by default. */
  panel?: (copy: HTMLElement) => Element | null | undefined;
  /** Names the ghost so that `dropExitGhost` can remove it early. */
  key?: unknown;
}

// Until the shared motion module provides them.
export const EXIT_DURATIONS = { exitBackdrop: 110, exitPanel: 140, exitReduced: 80 } as const;
export const EXIT_EASING = 'cubic-bezier(0.3, 0, 1, 1)';
const LONGEST_GHOST_MS = 400;

const ghosts = new Map<unknown, HTMLElement>();

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function canAnimate(element: Element | null | undefined): element is HTMLElement {
  return !!element && typeof (element as HTMLElement).animate === 'function';
}

/** Removes a ghost that is still playing (a dialog opening again does not wait for its own exit). */
export function dropExitGhost(key: unknown): void {
  const ghost = ghosts.get(key);
  if (!ghost) return;
  ghosts.delete(key);
  ghost.remove();
}

function strip(copy: HTMLElement): void {
  copy.removeAttribute('role');
  copy.removeAttribute('aria-modal');
  copy.removeAttribute('id');
  copy.removeAttribute('data-shell-drag-region');
  copy.querySelectorAll('[id]').forEach((el) => el.removeAttribute('id'));
  copy.querySelectorAll('[role="dialog"]').forEach((el) => el.removeAttribute('role'));
  copy.setAttribute('aria-hidden', 'true');
  copy.setAttribute('inert', '');
  copy.style.pointerEvents = 'none';
  copy.classList.add('lf-ghost');
}

function copyCanvases(source: Element, copy: Element): void {
  const from = source.querySelectorAll('canvas');
  const to = copy.querySelectorAll('canvas');
  from.forEach((canvas, i) => {
    const target = to[i];
    try {
      target?.getContext('2d')?.drawImage(canvas, 0, 0);
    } catch {
      // A canvas that cannot be read just stays blank in the copy.
    }
  });
}

export function exitGhost(
  element: Element | null | undefined,
  parent: Element | null | undefined,
  options: ExitGhostOptions = {},
): void {
  if (!canAnimate(element)) return;
  const copy = element.cloneNode(true) as HTMLElement;
  strip(copy);
  copyCanvases(element, copy);
  const key = options.key ?? copy;
  dropExitGhost(key);
  ghosts.set(key, copy);

  const remove = () => {
    if (ghosts.get(key) === copy) ghosts.delete(key);
    copy.remove();
  };

  queueMicrotask(() => {
    if (ghosts.get(key) !== copy) return;
    const host = parent && parent.isConnected ? parent : document.body;
    host.appendChild(copy);
    window.setTimeout(remove, LONGEST_GHOST_MS);
    const fill = 'forwards' as const;

    if (prefersReducedMotion()) {
      copy.animate([{ opacity: 1 }, { opacity: 0 }], { duration: EXIT_DURATIONS.exitReduced, easing: 'linear', fill }).onfinish = remove;
      return;
    }
    if (options.root === 'sink') {
      copy.animate(
        [
          { opacity: 1, transform: 'none' },
          { opacity: 0, transform: 'translateY(6px)' },
        ],
        { duration: EXIT_DURATIONS.exitPanel, easing: EXIT_EASING, fill },
      ).onfinish = remove;
      return;
    }
    if (options.root === 'fade') {
      copy.animate([{ opacity: 1 }, { opacity: 0 }], { duration: EXIT_DURATIONS.exitPanel, easing: EXIT_EASING, fill });
    } else {
      const style = getComputedStyle(copy);
      const blur = style.getPropertyValue('backdrop-filter') || 'none';
      copy.animate(
        [
          { backgroundColor: style.backgroundColor, backdropFilter: blur },
          { backgroundColor: 'transparent', backdropFilter: 'blur(0px)' },
        ],
        { duration: EXIT_DURATIONS.exitBackdrop, easing: EXIT_EASING, fill },
      );
    }
    const panel = options.panel ? options.panel(copy) : copy.firstElementChild;
    if (panel && panel !== copy && canAnimate(panel)) {
      panel.animate(
        [
          { opacity: 1, transform: 'none' },
          { opacity: 0, transform: 'translateY(6px) scale(0.985)' },
        ],
        { duration: EXIT_DURATIONS.exitPanel, easing: EXIT_EASING, fill },
      ).onfinish = remove;
    } else {
      window.setTimeout(remove, EXIT_DURATIONS.exitBackdrop);
    }
  });
}
