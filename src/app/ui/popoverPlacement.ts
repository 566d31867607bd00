// Where a popover panel goes next to its trigger. Pure, so the rules can be checked
// without a browser's layout.

/** Between the trigger and the panel. */
export const POPOVER_GAP = 6;
/** Kept free along the window's edges. */
export const POPOVER_MARGIN = 8;

export type PopoverAlign = 'start' | 'end';
export type PopoverWidth = 'anchor' | number;

export interface AnchorBox {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
}

export interface PlacementInput {
  anchor: AnchorBox;
  viewportWidth: number;
  viewportHeight: number;
  align: PopoverAlign;
  width: PopoverWidth;
  minWidth: number;
  /** The panel's natural height, already capped by its largest allowed height. */
  heightTarget: number;
  /**
   * The top edge of something below the trigger that the panel must leave uncovered (a
   * dialog's footer, say): the panel keeps its margin above it as it would above the
   * window's bottom edge. Ignored when it is not below the trigger or not inside the window.
   */
  floor?: number;
}

export interface Placement {
  direction: 'up' | 'down';
  left: number;
  width: number;
  /** Distance from the window's top edge (opening down). */
  top: number | null;
  /** Distance from the window's bottom edge (opening up). */
  bottom: number | null;
  /** The height the panel may take on its side of the trigger. */
  heightTarget: number;
}

export function placePopover(input: PlacementInput): Placement {
  const { anchor, viewportWidth: vw, viewportHeight: vh, align, heightTarget } = input;
  const wanted = input.width === 'anchor' ? Math.max(anchor.width, input.minWidth) : input.width;
  // A window narrower than the panel plus both margins gets a panel that fits.
  const width = Math.max(0, Math.min(wanted, vw - 2 * POPOVER_MARGIN));

  const left =
    align === 'end'
      ? Math.max(POPOVER_MARGIN, Math.min(Math.max(POPOVER_MARGIN, anchor.right - width), vw - POPOVER_MARGIN - width))
      : Math.min(Math.max(POPOVER_MARGIN, anchor.left), Math.max(POPOVER_MARGIN, vw - POPOVER_MARGIN - width));

  // Everything below the floor is out of bounds, as if the window ended there.
  const { floor } = input;
  const limit = floor !== undefined && floor >= anchor.bottom && floor < vh ? floor : vh;
  const roomBelow = limit - anchor.bottom - POPOVER_GAP - POPOVER_MARGIN;
  const roomAbove = anchor.top - POPOVER_GAP - POPOVER_MARGIN;
  if (heightTarget > roomBelow && roomAbove > roomBelow) {
    // Like the downward panel pushed up, an upward panel taller than the room above is
    // pushed down (over its trigger) so that all of it stays 8 px inside the window.
    const above = Math.max(POPOVER_MARGIN, Math.min(limit - anchor.top + POPOVER_GAP, limit - POPOVER_MARGIN - heightTarget));
    // Growing upward from there, the panel must stop at the top margin.
    const room = Math.max(0, limit - above - POPOVER_MARGIN);
    return { direction: 'up', left, width, top: null, bottom: above + (vh - limit), heightTarget: Math.min(heightTarget, room) };
  }
  const top = Math.min(anchor.bottom + POPOVER_GAP, Math.max(POPOVER_MARGIN, limit - POPOVER_MARGIN - heightTarget));
  const room = Math.max(0, limit - POPOVER_MARGIN - top);
  return { direction: 'down', left, width, top, bottom: null, heightTarget: Math.min(heightTarget, room) };
}
