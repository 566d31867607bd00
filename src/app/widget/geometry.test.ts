import { afterEach, describe, expect, it } from 'vitest';
import { STORAGE_KEYS } from '../../core/storage';
import {
  applyWidgetGeometry,
  clampWidgetRect,
  collapsedWidgetRect,
  expandedWidgetRect,
  initialGeometry,
  loadWidgetPosition,
  saveWidgetPosition,
} from './geometry';

const screen = (screenW: number, screenH: number, x: number, y: number) => ({ ...initialGeometry(), x, y, screenW, screenH });

describe('the widget rectangles', () => {
  it.each([
    ['first placement on 1920×1080: clamped right and top', screen(1920, 1080, 1672, 420), { x: 1520, y: 0, w: 400, h: 680 }],
    ['collapsed at 100, 300', screen(1920, 1080, 100, 300), { x: 20, y: 0, w: 400, h: 680 }],
    ['a 700 px high screen keeps 680', screen(1280, 700, 600, 400), { x: 520, y: 0, w: 400, h: 680 }],
    ['a 500 px high screen gives 500', screen(1280, 500, 600, 200), { x: 520, y: 0, w: 400, h: 500 }],
    ['a narrow screen gives its width', screen(300, 1080, 0, 800), { x: 0, y: 315, w: 300, h: 680 }],
  ])('expands: %s', (_what, g, want) => {
    expect(expandedWidgetRect(g)).toEqual(want);
  });

  it('collapses to where the dock orb was', () => {
    const expanded = { ...screen(1920, 1080, 20, 0), w: 400, h: 680 };
    expect(collapsedWidgetRect(expanded)).toEqual({ x: 100, y: 485, w: 240, h: 240 });
  });

  it.each([
    [[-50, -10, 240, 240, 1920, 1080], { x: 0, y: 0 }],
    [[1900, 1000, 240, 240, 1920, 1080], { x: 1680, y: 840 }],
    [[10.6, 20.4, 240, 240, 1920, 1080], { x: 11, y: 20 }],
    // A screen smaller than the window: the top-left corner.
    [[50, 50, 240, 240, 200, 200], { x: 0, y: 0 }],
  ] as const)('clamps %j into the screen', ([x, y, w, h, sw, sh], want) => {
    expect(clampWidgetRect(x, y, w, h, sw, sh)).toMatchObject(want);
  });

  it('takes the native geometry, the layer-shell flag only when it is a boolean, never the size', () => {
    const g = { ...initialGeometry(), w: 400, h: 680 };
    expect(applyWidgetGeometry(g, { x: 5, y: 6, screen_w: 2560, screen_h: 1440, uses_layer_shell: false })).toEqual({
      x: 5, y: 6, w: 400, h: 680, screenW: 2560, screenH: 1440, usesLayerShell: false,
    });
    expect(applyWidgetGeometry({ ...g, usesLayerShell: true }, { x: 1, uses_layer_shell: 'no' } as never).usesLayerShell).toBe(true);
    expect(initialGeometry().usesLayerShell).toBe(false);
  });
});

describe('the saved position', () => {
  afterEach(() => localStorage.clear());

  it.each([
    ['absent', null, null],
    ['not JSON', '{x:', null],
    ['a string x', '{"x":"1","y":2}', null],
    ['an array', '[1,2]', null],
    ['both numbers', '{"x":12,"y":-3}', { x: 12, y: -3 }],
  ])('reads %s', (_what, stored, want) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.widgetPosition, stored);
    expect(loadWidgetPosition()).toEqual(want);
  });

  it('writes {x, y}', () => {
    saveWidgetPosition({ x: 3, y: 4 });
    expect(localStorage.getItem('rozeviz.widget.position')).toBe('{"x":3,"y":4}');
  });
});
