import { describe, expect, it } from 'vitest';
import { placePopover, type AnchorBox, type PlacementInput } from './popoverPlacement';

function anchorAt(top: number, left: number, width = 200, height = 32): AnchorBox {
  return { top, bottom: top + height, left, right: left + width, width };
}

function input(overrides: Partial<PlacementInput>): PlacementInput {
  return {
    anchor: anchorAt(100, 50),
    viewportWidth: 800,
    viewportHeight: 600,
    align: 'start',
    width: 'anchor',
    minWidth: 0,
    heightTarget: 200,
    ...overrides,
  };
}

describe('vertical placement', () => {
  it.each([
    ['opens down with room below', anchorAt(100, 50), 600, 200, { direction: 'down', top: 138, heightTarget: 200 }],
    ['opens up when only above has room', anchorAt(500, 50), 600, 200, { direction: 'up', bottom: 106, heightTarget: 200 }],
    // Below: 154 px, above: 86 px. Down, pushed up so its bottom stays 8 px inside.
    ['stays down when above has even less room', anchorAt(100, 50), 300, 200, { direction: 'down', top: 92, heightTarget: 200 }],
    // Below: 174 px, above: 286 px for a 300 px panel: up, pushed down over the trigger so
    // that all of it shows with its top 8 px inside.
    ['pushes an upward panel down to show all of it', anchorAt(300, 50), 520, 300, { direction: 'up', bottom: 212, heightTarget: 300 }],
    // A window shorter than the panel: from margin to margin.
    ['caps an upward panel in a window shorter than it', anchorAt(200, 50), 260, 320, { direction: 'up', bottom: 8, heightTarget: 244 }],
    ['caps a downward panel in a window shorter than it', anchorAt(10, 50), 200, 320, { direction: 'down', top: 8, heightTarget: 184 }],
  ])('%s', (_, anchor, viewportHeight, heightTarget, expected) => {
    expect(placePopover(input({ anchor, viewportHeight, heightTarget }))).toMatchObject(expected);
  });

  it('never reaches past the top or bottom margin, wherever the trigger is', () => {
    for (const viewportHeight of [120, 300, 700]) {
      for (let top = 0; top <= viewportHeight - 32; top += 17) {
        const placed = placePopover(input({ anchor: anchorAt(top, 50), viewportHeight, heightTarget: 320 }));
        const panelTop = placed.direction === 'up' ? viewportHeight - (placed.bottom ?? 0) - placed.heightTarget : (placed.top ?? 0);
        expect(panelTop).toBeGreaterThanOrEqual(8 - 1e-9);
        expect(panelTop + placed.heightTarget).toBeLessThanOrEqual(viewportHeight - 8 + 1e-9);
      }
    }
  });
});

describe('placement above a floor (a footer below the trigger)', () => {
  it.each([
    // Below the trigger to the floor: 314 px, above: 86 px. Down, pushed up to end 8 px above the floor.
    ['pushes a downward panel up to clear the floor', anchorAt(100, 50), 460, { direction: 'down', top: 80, heightTarget: 372 }],
    // Up from a low trigger: the bottom edge sits 6 px above the trigger, as without a floor.
    ['opens up from a trigger just above the floor', anchorAt(400, 50), 460, { direction: 'up', bottom: 126, heightTarget: 372 }],
    // Between the floor and the window's top margin there are 444 px, enough for 372 when
    // the upward panel is pushed down over its trigger, but no lower than the floor allows.
    ['pushes an upward panel down only as far as the floor', anchorAt(300, 50), 460, { direction: 'up', bottom: 140, heightTarget: 372 }],
    ['ignores a floor above the trigger', anchorAt(300, 50), 200, { direction: 'up', bottom: 140, heightTarget: 372 }],
  ])('%s', (_, anchor, floor, expected) => {
    expect(placePopover(input({ anchor, viewportHeight: 520, heightTarget: 372, floor }))).toMatchObject(expected);
  });

  it('keeps every panel between the top margin and 8 px above the floor when it fits there', () => {
    for (const floor of [300, 460, 512]) {
      for (let top = 0; top <= floor - 32; top += 13) {
        for (const heightTarget of [120, 240, floor - 16]) {
          const placed = placePopover(input({ anchor: anchorAt(top, 50), viewportHeight: 520, heightTarget, floor }));
          const panelTop = placed.direction === 'up' ? 520 - (placed.bottom ?? 0) - placed.heightTarget : (placed.top ?? 0);
          expect(placed.heightTarget).toBe(heightTarget);
          expect(panelTop).toBeGreaterThanOrEqual(8 - 1e-9);
          expect(panelTop + placed.heightTarget).toBeLessThanOrEqual(floor - 8 + 1e-9);
        }
      }
    }
  });
});

describe('horizontal placement', () => {
  it.each([
    ['start: at the trigger', 'start', anchorAt(100, 50), 'anchor', { left: 50, width: 200 }],
    ['start: pulled in from the right edge', 'start', anchorAt(100, 700), 'anchor', { left: 592, width: 200 }],
    ['end: right edges line up', 'end', anchorAt(100, 500), 300, { left: 400, width: 300 }],
    ['end: pushed in from the left edge', 'end', anchorAt(100, 10, 60), 240, { left: 8, width: 240 }],
    ['end: pulled in from the right edge', 'end', anchorAt(100, 700, 100), 300, { left: 492, width: 300 }],
  ] as const)('%s', (_, align, anchor, width, expected) => {
    expect(placePopover(input({ align, anchor, width }))).toMatchObject(expected);
  });

  it('takes the larger of the trigger width and the least width', () => {
    expect(placePopover(input({ anchor: anchorAt(100, 50, 90), minWidth: 168 })).width).toBe(168);
  });

  it.each(['start', 'end'] as const)(
    'pins a %s-aligned panel to the left margin in a narrow window and keeps it inside',
    (align) => {
      const placed = placePopover(input({ align, viewportWidth: 150, anchor: anchorAt(100, 40, 100), width: 240 }));
      expect(placed.left).toBe(8);
      expect(placed.width).toBe(134);
    },
  );

  it('never leaves the window on either side, however narrow', () => {
    for (const align of ['start', 'end'] as const) {
      for (let viewportWidth = 40; viewportWidth <= 900; viewportWidth += 37) {
        for (let left = -50; left <= viewportWidth; left += 23) {
          const placed = placePopover(input({ align, viewportWidth, anchor: anchorAt(100, left, 120), width: 260 }));
          expect(placed.left).toBeGreaterThanOrEqual(8);
          expect(placed.left + placed.width).toBeLessThanOrEqual(Math.max(8, viewportWidth - 8));
        }
      }
    }
  });
});
