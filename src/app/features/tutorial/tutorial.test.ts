import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tutorialSeenKey } from '../../../core/storage';
import { PULSE_STEP_MS } from './pulses';
import {
  START_DELAY_MS,
  buildTutorialSteps,
  cancelTutorial,
  closeTutorial,
  hasSeenTutorial,
  isTutorialActive,
  showTutorialIfUnseen,
  startTutorial,
} from './tutorial';

const overlay = () => document.querySelector<HTMLElement>('[data-testid="tutorial"]');
const title = () => overlay()?.querySelector('h2')?.textContent;
const button = (name: string) =>
  [...(overlay()?.querySelectorAll('button') ?? [])].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
const key = (k: string, target: EventTarget = document.body) => {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
};

describe('first-run tutorial', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => {
    cancelTutorial();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('a dispatcher gets eight steps, an owner or admin nine; the dots match', () => {
    expect(buildTutorialSteps()).toHaveLength(8);
    const admin = buildTutorialSteps({ includeAdmin: true });
    expect(admin).toHaveLength(9);
    expect(admin[7]!.title).toBe('Run the team from the owner console');
    expect(admin.at(-1)!.title).toBe('Keep capturing in a smaller window');
    startTutorial({ includeAdmin: true });
    expect(overlay()!.querySelectorAll('.lf-tut-dot')).toHaveLength(9);
  });

  it('two calls within 450 ms start one tutorial, and only after the delay', () => {
    showTutorialIfUnseen('u1');
    vi.advanceTimersByTime(200);
    showTutorialIfUnseen('u1');
    vi.advanceTimersByTime(START_DELAY_MS - 201);
    expect(overlay()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.querySelectorAll('[data-testid="tutorial"]')).toHaveLength(1);
    vi.advanceTimersByTime(START_DELAY_MS);
    expect(document.querySelectorAll('[data-testid="tutorial"]')).toHaveLength(1);
  });

  it('keys: Back is disabled first and ArrowLeft there does nothing; ArrowRight stops at the last; Enter closes there', () => {
    startTutorial({ userId: 'u1' });
    expect(button('Back')!.disabled).toBe(true);
    key('ArrowLeft');
    expect(title()).toBe('RozevIZ fills the load during the call');
    for (let i = 0; i < 10; i++) key('ArrowRight');
    expect(title()).toBe('Keep capturing in a smaller window');
    expect(button('Start dispatching')).toBeTruthy();
    expect(key('a').defaultPrevented).toBe(false);
    key('Enter');
    expect(isTutorialActive()).toBe(false);
    expect(hasSeenTutorial('u1')).toBe(true);
  });

  it('Escape at the third step marks it seen for that user only; the page scrolls again', () => {
    startTutorial({ userId: 'u1' });
    expect(document.body.style.overflow).toBe('hidden');
    key('ArrowRight');
    key('ArrowRight');
    expect(title()).toBe('Fields fill in as the broker talks');
    key('Escape');
    expect(overlay()).toBeNull();
    expect(document.body.style.overflow).toBe('');
    expect(localStorage.getItem(tutorialSeenKey('u1'))).toBe('1');
    showTutorialIfUnseen('u1');
    vi.advanceTimersByTime(START_DELAY_MS);
    expect(overlay()).toBeNull();
    showTutorialIfUnseen('u2');
    vi.advanceTimersByTime(START_DELAY_MS);
    expect(overlay()).not.toBeNull();
  });

  it('Enter on a focused Skip or Back does what the button says', () => {
    startTutorial({ userId: 'u1' });
    key('ArrowRight');
    key('ArrowRight');
    const back = button('Back')!;
    back.focus();
    // The browser turns Enter on a focused button into its click; the handler must let it.
    expect(key('Enter', back).defaultPrevented).toBe(false);
    back.click();
    expect(title()).toBe('Tap the orb when the call starts');
    const skip = button('Skip')!;
    expect(key('Enter', skip).defaultPrevented).toBe(false);
    skip.click();
    expect(isTutorialActive()).toBe(false);
  });

  it('starting again closes the first (marking its user) and begins at step 1', () => {
    startTutorial({ userId: 'u1' });
    key('ArrowRight');
    startTutorial({ userId: 'u2' });
    expect(hasSeenTutorial('u1')).toBe(true);
    expect(document.querySelectorAll('[data-testid="tutorial"]')).toHaveLength(1);
    expect(title()).toBe('RozevIZ fills the load during the call');
    closeTutorial();
    expect(hasSeenTutorial('u2')).toBe(true);
  });

  it('a sign-out cancels a pending start and closes an open tutorial without marking it', () => {
    showTutorialIfUnseen('u1');
    cancelTutorial();
    vi.advanceTimersByTime(START_DELAY_MS * 2);
    expect(overlay()).toBeNull();
    startTutorial({ userId: 'u1' });
    cancelTutorial();
    expect(overlay()).toBeNull();
    expect(hasSeenTutorial('u1')).toBe(false);
    expect(key('Escape').defaultPrevented).toBe(false);
  });

  it('storage: unreadable counts as seen, unwritable lets it show again', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(hasSeenTutorial('u1')).toBe(true);
    showTutorialIfUnseen('u1');
    vi.advanceTimersByTime(START_DELAY_MS);
    expect(overlay()).toBeNull();
    vi.restoreAllMocks();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    startTutorial({ userId: 'u1' });
    expect(() => closeTutorial()).not.toThrow();
    vi.restoreAllMocks();
    expect(hasSeenTutorial('u1')).toBe(false);
  });
});

// The page's animations as the engine lists them: jsdom has none of its own.
function fakeAnimation(iterations: number) {
  return {
    effect: { getTiming: () => ({ iterations }) },
    playState: 'running' as AnimationPlayState,
    currentTime: null as number | null,
    pause() {
      this.playState = 'paused';
    },
  };
}

describe('the tutorial\'s endless animations', () => {
  let listed: ReturnType<typeof fakeAnimation>[] = [];
  let hidden = false;
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    listed = [];
    hidden = false;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    Element.prototype.getAnimations = function (this: Element) {
      return (this.matches('[data-testid="tutorial"]') ? listed : []) as unknown as Animation[];
    };
  });
  afterEach(() => {
    cancelTutorial();
    delete (Element.prototype as Partial<Element>).getAnimations;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('are held and moved on together in steps; the one-off entrances run free', () => {
    const ring = fakeAnimation(Infinity);
    const bar = fakeAnimation(Infinity);
    const rise = fakeAnimation(1);
    listed = [ring, bar, rise];
    startTutorial({ userId: 'u1' });
    expect([ring.playState, bar.playState, rise.playState]).toEqual(['paused', 'paused', 'running']);
    vi.advanceTimersByTime(PULSE_STEP_MS * 3);
    expect(ring.currentTime).toBe(PULSE_STEP_MS * 3);
    expect(bar.currentTime).toBe(ring.currentTime);
    expect(rise.currentTime).toBeNull();
  });

  it('stop while the window is hidden and go on from the same clock when it shows again', () => {
    const ring = fakeAnimation(Infinity);
    listed = [ring];
    startTutorial({ userId: 'u1' });
    vi.advanceTimersByTime(PULSE_STEP_MS);
    hidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(PULSE_STEP_MS * 10);
    expect(ring.currentTime).toBe(PULSE_STEP_MS);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    expect(ring.currentTime).toBe(PULSE_STEP_MS * 11);
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(ring.currentTime).toBe(PULSE_STEP_MS * 12);
  });

  it('leave no timer behind: not on a step without them, not when one ends, not once closed', () => {
    // The timers still waiting once the focus moves of this moment (jsdom's own) have run.
    const timers = () => {
      vi.advanceTimersByTime(0);
      return vi.getTimerCount();
    };
    const ring = fakeAnimation(Infinity);
    listed = [ring];
    startTutorial({ userId: 'u1' });
    expect(timers()).toBe(1);
    listed = [];
    key('ArrowRight');
    expect(timers()).toBe(0);
    listed = [ring];
    key('ArrowLeft');
    expect(timers()).toBe(1);
    // Reduced motion switched on takes the animation away.
    ring.playState = 'idle';
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(timers()).toBe(0);
    ring.playState = 'running';
    key('ArrowRight');
    key('ArrowLeft');
    key('Escape');
    expect(timers()).toBe(0);
    const at = ring.currentTime;
    vi.advanceTimersByTime(PULSE_STEP_MS * 5);
    expect(ring.currentTime).toBe(at);
  });
});
