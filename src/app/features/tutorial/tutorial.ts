// The first-run tutorial: a full-window deck built straight into the document (no
// component library), one at a time per page. Loaded on demand through tutorialLoader.ts.
import { tutorialSeenKey } from '../../../core/storage';
import { holdPulses, releasePulses, syncPulses } from './pulses';
import { buildTutorialSteps, type TutorialStep } from './steps';
import './tutorial.css';

export { buildTutorialSteps };

export const START_DELAY_MS = 450;

export interface TutorialOptions {
  includeAdmin?: boolean;
  userId?: string | null;
}

let overlay: HTMLElement | null = null;
let keyHandler: ((event: KeyboardEvent) => void) | null = null;
let pendingTimer: ReturnType<typeof setTimeout> | null = null;
let steps: TutorialStep[] = [];
let index = 0;
let seenUserId: string | null = null;
let overflowBefore = '';

export function hasSeenTutorial(userId: string): boolean {
  try {
    return localStorage.getItem(tutorialSeenKey(userId)) === '1';
  } catch {
    return true; // a storage we cannot read keeps it from ever showing
  }
}

export function markTutorialSeen(userId: string): void {
  try {
    localStorage.setItem(tutorialSeenKey(userId), '1');
  } catch {
    // it shows again next start
  }
}

export function isTutorialActive(): boolean {
  return overlay !== null;
}

export function showTutorialIfUnseen(userId: string, options: TutorialOptions = {}): void {
  if (!userId || overlay || pendingTimer !== null || hasSeenTutorial(userId)) return;
  pendingTimer = setTimeout(() => {
    pendingTimer = null;
    startTutorial({ ...options, userId });
  }, START_DELAY_MS);
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, html?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (html !== undefined) node.innerHTML = html; // constants of steps.ts only
  return node;
}

function renderTutorialStep(): void {
  const stage = overlay?.querySelector<HTMLElement>('.lf-tut-stage');
  if (!stage) return;
  const step = steps[index]!;
  const last = index === steps.length - 1;
  stage.replaceChildren();

  const body = element('div', 'lf-tut-step');
  body.append(element('div', 'lf-tut-visual', step.visual));
  const title = element('h2', 'lf-tut-title');
  title.id = 'lf-tut-title';
  title.textContent = step.title;
  body.append(title, element('p', 'lf-tut-sub', step.sub));
  if (step.points?.length) {
    const list = element('ul', 'lf-tut-points');
    for (const point of step.points) list.append(element('li', '', point));
    body.append(list);
  }

  const nav = element('div', 'lf-tut-nav');
  const back = element('button', 'lf-tut-back');
  back.type = 'button';
  back.textContent = 'Back';
  back.disabled = index === 0;
  back.addEventListener('click', () => goToTutorialStep(index - 1));
  const dots = element('div', 'lf-tut-dots');
  dots.setAttribute('aria-label', `Step ${index + 1} of ${steps.length}`);
  steps.forEach((_, i) => dots.append(element('span', i === index ? 'lf-tut-dot lf-tut-dot-current' : 'lf-tut-dot')));
  const primary = element('button', 'lf-tut-primary');
  primary.type = 'button';
  primary.textContent = last ? 'Start dispatching' : 'Next';
  primary.addEventListener('click', () => (last ? closeTutorial() : goToTutorialStep(index + 1)));
  nav.append(back, dots, primary);

  stage.append(body, nav);
  syncPulses();
  primary.focus({ preventScroll: true });
}

export function goToTutorialStep(next: number): void {
  if (!overlay || next < 0 || next >= steps.length) return;
  index = next;
  renderTutorialStep();
}

export function startTutorial(options: TutorialOptions = {}): void {
  if (overlay) closeTutorial();
  steps = buildTutorialSteps({ includeAdmin: options.includeAdmin });
  index = 0;
  seenUserId = options.userId ?? null;

  overlay = element('div', 'lf-tut');
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  overlay.setAttribute('aria-labelledby', 'lf-tut-title');
  overlay.dataset.testid = 'tutorial';
  const skip = element('button', 'lf-tut-skip');
  skip.type = 'button';
  skip.textContent = 'Skip';
  skip.addEventListener('click', () => closeTutorial());
  overlay.append(element('div', 'lf-tut-backdrop'), skip, element('div', 'lf-tut-stage'));
  document.body.append(overlay);
  holdPulses(overlay);

  keyHandler = (event: KeyboardEvent) => {
    const onButton = event.target instanceof HTMLButtonElement && overlay?.contains(event.target);
    // The tutorial is the top layer: the keys it answers go no further into the page.
    if (['Escape', 'ArrowRight', 'ArrowLeft'].includes(event.key) || (event.key === 'Enter' && !onButton)) {
      event.stopPropagation();
    }
    switch (event.key) {
      case 'Escape':
        event.preventDefault();
        closeTutorial();
        break;
      case 'ArrowRight':
        event.preventDefault();
        goToTutorialStep(index + 1);
        break;
      case 'ArrowLeft':
        event.preventDefault();
        goToTutorialStep(index - 1);
        break;
      case 'Enter':
        // A focused button ("Skip", "Back", or the primary) does what it says.
        if (onButton) return;
        event.preventDefault();
        if (index === steps.length - 1) closeTutorial();
        else goToTutorialStep(index + 1);
        break;
      default:
    }
  };
  document.addEventListener('keydown', keyHandler, true);
  overflowBefore = document.body.style.overflow;
  document.body.style.overflow = 'hidden';
  renderTutorialStep();
}

function teardown(): void {
  releasePulses();
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = null;
  if (keyHandler) document.removeEventListener('keydown', keyHandler, true);
  keyHandler = null;
  if (overlay) {
    document.body.style.overflow = overflowBefore;
    overlay.remove();
  }
  overlay = null;
}

export function closeTutorial(): void {
  teardown();
  if (seenUserId) markTutorialSeen(seenUserId);
  seenUserId = null;
}

/** On sign-out: a pending start is cancelled and an open tutorial goes, unmarked. */
export function cancelTutorial(): void {
  teardown();
  seenUserId = null;
}
