import { fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../test/pointerEvent';
import { installManualFrames, type ManualFrames } from '../test/frames';
import { installPressFeedback, pressTarget } from './pressFeedback';

let frames: ManualFrames;
let uninstall: () => void;

beforeEach(() => {
  frames = installManualFrames();
  uninstall = installPressFeedback();
});

afterEach(() => {
  uninstall();
  frames.runUntilIdle();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function mount(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.getElementById('t') as HTMLElement;
}

function withWidth(element: HTMLElement, width: number): HTMLElement {
  element.getBoundingClientRect = () => ({ width, height: 32, top: 0, left: 0, right: width, bottom: 32, x: 0, y: 0, toJSON: () => ({}) });
  return element;
}

/** The scale the press wrote, or null when the element has no press transform. */
function scaleOf(element: HTMLElement): number | null {
  const match = /scale\(([\d.]+)\)/.exec(element.style.transform);
  return match ? Number(match[1]) : null;
}

describe('which element a press animates', () => {
  it.each([
    ['a button', '<button id="t">Save</button>', 't'],
    ['the button around the pressed text', '<button id="b"><span id="t">Save</span></button>', 'b'],
    ['a tab', '<div role="tab" id="t">Stats</div>', 't'],
    ['a link styled as a button', '<a class="lf-btn" id="t">Open</a>', 't'],
    ['a menu item that asks for it', '<div role="menu"><button data-press="on" id="t">Sign out</button></div>', 't'],
    ['a plain link', '<a id="t" href="#x">Open</a>', null],
    ['a disabled button', '<button disabled id="t">Save</button>', null],
    ['an aria-disabled button', '<button aria-disabled="true" id="t">Save</button>', null],
    ['a button that opts out', '<button data-press="off" id="t">Save</button>', null],
    ['a button in a menu', '<div role="menu"><button id="t">Sign out</button></div>', null],
    ['an option in a listbox', '<div role="listbox"><button role="option" id="t">Admin</button></div>', null],
    ['a button in a load field row', '<div class="row lf-field-rate"><button id="t">Edit</button></div>', null],
    ['a dropdown trigger', '<button class="lf-dropdown-trigger" id="t">Role</button>', null],
    ['a menu trigger', '<button aria-haspopup="menu" id="t">Account</button>', null],
    ['text outside any control', '<p id="t">Hello</p>', null],
  ])('%s', (_, html, expected) => {
    const target = mount(html);
    const found = pressTarget(target);
    expect(found?.id ?? null).toBe(expected);
  });
});

describe('the press animation', () => {
  it.each([
    [300, 0.985],
    [100, 0.965],
  ])('shrinks a %i px button to %s and springs back with a slight overshoot', (width, scale) => {
    const button = withWidth(mount('<button id="t">Go</button>'), width);
    fireEvent.pointerDown(button, { button: 0 });
    expect(scaleOf(button)).toBe(scale);

    let highest = 0;
    let framesRun = 0;
    while (button.style.transform !== '' && framesRun < 120) {
      frames.frame();
      framesRun += 1;
      highest = Math.max(highest, scaleOf(button) ?? 1);
    }
    expect(button.style.transform).toBe('');
    expect(framesRun * (1000 / 60)).toBeLessThan(600);
    expect(highest).toBeGreaterThan(1);
    expect(highest).toBeLessThan(1.01);
  });

  it('answers Enter and Space but not a held key or the right button', () => {
    const button = withWidth(mount('<button id="t">Go</button>'), 100);
    fireEvent.pointerDown(button, { button: 2 });
    fireEvent.keyDown(button, { key: 'Enter', repeat: true });
    fireEvent.keyDown(button, { key: 'a' });
    expect(button.style.transform).toBe('');
    fireEvent.keyDown(button, { key: ' ' });
    expect(scaleOf(button)).toBe(0.965);
  });

  it("keeps the element's own transform in front of the press and gives it back", () => {
    const button = withWidth(mount('<button id="t" style="transform: translateX(4px)">Go</button>'), 100);
    fireEvent.pointerDown(button, { button: 0 });
    expect(button.style.transform).toBe('translateX(4px) scale(0.9650)');
    frames.runUntilIdle();
    expect(button.style.transform).toBe('translateX(4px)');
  });

  it('plays nothing while reduced motion is asked for', () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    const button = withWidth(mount('<button id="t">Go</button>'), 100);
    fireEvent.pointerDown(button, { button: 0 });
    expect(button.style.transform).toBe('');
    expect(frames.pending()).toBe(0);
  });

  it('stops listening once removed', () => {
    uninstall();
    const button = withWidth(mount('<button id="t">Go</button>'), 100);
    fireEvent.pointerDown(button, { button: 0 });
    expect(button.style.transform).toBe('');
  });
});
