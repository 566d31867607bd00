// The moving parts of a popover panel: its height, opacity and width scale, the rows
// rising in one after another, and the highlight bar whose two edges travel on
// different springs so it stretches toward the new row and then catches up.
import {
  advanceSpring,
  clamp,
  createSpring,
  fixed,
  presetSpring,
  retunePreset,
  snapSpring,
  SPRING_PRESETS,
  springAtRest,
  startAnimation,
  stopAnimation,
  type Animation,
  type Spring,
} from '../../core/motion';
import { placePopover, type PopoverAlign, type PopoverWidth } from './popoverPlacement';

/** How far a row rises while it fades in. */
export const ROW_RISE_PX = 14;
/** The highlight bar is never shorter than this. */
export const HIGHLIGHT_MIN_PX = 16;
export const ROW_OPEN_DELAY_S = 0.05;
export const ROW_OPEN_STEP_S = 0.045;
export const ROW_CLOSE_STEP_S = 0.02;

const OPACITY_PRESET = { stiffness: 400, damping: 34 };
const HIGHLIGHT_OPACITY_PRESET = { stiffness: 400, damping: 32 };

const ANIMATED_ROWS = '[data-spring-row], [data-spring-in]';
const HIGHLIGHT_ROWS = '[data-spring-row]';

export interface PopoverLayout {
  /** Read when placing: the trigger may mount in the same commit as the panel. */
  anchor: { readonly current: HTMLElement | null };
  align: PopoverAlign;
  width: PopoverWidth;
  minWidth: number;
  maxHeight: number;
  /** Something below the trigger the panel leaves uncovered (a dialog's footer). */
  keepClear?: { readonly current: HTMLElement | null };
}

export interface PopoverElements {
  panel: HTMLElement;
  highlight: HTMLElement;
  body: HTMLElement;
}

/** Vertical offset of `element` inside `ancestor`'s padding box, layout only (transforms ignored). */
function offsetTopWithin(element: HTMLElement, ancestor: HTMLElement): number {
  let top = 0;
  let node: HTMLElement | null = element;
  while (node && node !== ancestor) {
    top += node.offsetTop;
    const parent: Element | null = node.offsetParent;
    node = parent instanceof HTMLElement ? parent : null;
  }
  return top;
}

function verticalChrome(panel: HTMLElement): number {
  const style = getComputedStyle(panel);
  const px = (value: string) => parseFloat(value) || 0;
  return (
    px(style.paddingTop) + px(style.paddingBottom) + px(style.borderTopWidth) + px(style.borderBottomWidth)
  );
}

export class PopoverMotion implements Animation {
  private elements: PopoverElements | null = null;
  private layout: PopoverLayout;
  private readonly onFinished: () => void;

  readonly height: Spring = presetSpring(0, SPRING_PRESETS.panel);
  readonly opacity: Spring = presetSpring(0, OPACITY_PRESET);
  readonly hlTop: Spring = createSpring(0);
  readonly hlBottom: Spring = createSpring(0);
  readonly hlOpacity: Spring = presetSpring(0, HIGHLIGHT_OPACITY_PRESET);
  private readonly rowSprings = new WeakMap<Element, Spring>();
  private animatedRows: HTMLElement[] = [];
  private highlightRows: HTMLElement[] = [];
  private rowsTop = 0;
  private rowsBottom = 0;

  heightTarget = 0;
  highlighted = -1;
  open = false;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private finished = true;

  constructor(layout: PopoverLayout, onFinished: () => void) {
    this.layout = layout;
    this.onFinished = onFinished;
  }

  get pendingDelays(): number {
    return this.timers.size;
  }

  attach(elements: PopoverElements): void {
    this.elements = elements;
  }

  setLayout(layout: PopoverLayout): void {
    this.layout = layout;
  }

  /** Opening or closing; `activeIndex` is the row to highlight at once when opening. */
  setOpen(open: boolean, activeIndex: number): void {
    this.open = open;
    this.finished = false;
    this.clearTimers();
    this.collectRows();
    const rows = this.animatedRows;
    rows.forEach((row, index) => {
      let spring = this.rowSprings.get(row);
      if (!spring) {
        spring = presetSpring(0, SPRING_PRESETS.contents);
        this.rowSprings.set(row, spring);
      }
      const seconds = open
        ? ROW_OPEN_DELAY_S + ROW_OPEN_STEP_S * index
        : ROW_CLOSE_STEP_S * (rows.length - 1 - index);
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        const target = spring as Spring;
        target.t = this.open ? 1 : 0;
        startAnimation(this);
      }, seconds * 1000);
      this.timers.add(timer);
    });
    this.opacity.t = open ? 1 : 0;
    if (open) {
      this.place();
      this.highlighted = -1;
      this.highlight(activeIndex, true);
      this.elements?.panel.focus({ preventScroll: true });
    } else {
      this.height.t = 0;
      this.hlOpacity.t = 0;
      this.highlighted = -1;
    }
    this.render();
    startAnimation(this);
  }

  /** Size and position next to the trigger; called whenever the layout may have changed. */
  place(): void {
    const elements = this.elements;
    const anchor = this.layout.anchor.current;
    if (!elements || !anchor) return;
    const { panel, body } = elements;
    this.collectRows();
    const natural = body.scrollHeight + verticalChrome(panel);
    const rect = anchor.getBoundingClientRect();
    const placement = placePopover({
      anchor: rect,
      viewportWidth: window.innerWidth,
      viewportHeight: window.innerHeight,
      align: this.layout.align,
      width: this.layout.width,
      minWidth: this.layout.minWidth,
      heightTarget: Math.min(natural, this.layout.maxHeight),
      floor: this.layout.keepClear?.current?.getBoundingClientRect().top,
    });
    const style = panel.style;
    style.width = `${fixed(placement.width, 2)}px`;
    style.left = `${fixed(placement.left, 2)}px`;
    if (placement.direction === 'up') {
      style.top = '';
      style.bottom = `${fixed(placement.bottom ?? 0, 2)}px`;
      style.transformOrigin = 'bottom center';
    } else {
      style.bottom = '';
      style.top = `${fixed(placement.top ?? 0, 2)}px`;
      style.transformOrigin = 'top center';
    }
    style.visibility = 'visible';
    const changed = Math.abs(placement.heightTarget - this.heightTarget) > 0.01;
    this.heightTarget = placement.heightTarget;
    if (this.open && (changed || this.height.t !== this.heightTarget)) {
      this.height.t = this.heightTarget;
      startAnimation(this);
    }
  }

  /** Moves the highlight to row `index` (−1 or a missing row hides it). */
  highlight(index: number, atOnce = false): void {
    const elements = this.elements;
    const row = index >= 0 ? this.highlightRows[index] : undefined;
    if (!elements || !row) {
      this.highlighted = -1;
      this.hlOpacity.t = 0;
      startAnimation(this);
      return;
    }
    if (index === this.highlighted) return;
    const top = offsetTopWithin(row, elements.panel);
    const bottom = top + row.offsetHeight;
    if (atOnce || this.highlighted < 0) {
      snapSpring(this.hlTop, top);
      snapSpring(this.hlBottom, bottom);
    } else {
      // The edge on the side of travel leads; the other follows more slowly.
      const down = top > this.hlTop.t;
      retunePreset(down ? this.hlBottom : this.hlTop, SPRING_PRESETS.highlightLead);
      retunePreset(down ? this.hlTop : this.hlBottom, SPRING_PRESETS.highlightTrail);
      this.hlTop.t = top;
      this.hlBottom.t = bottom;
      if (typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest' });
    }
    const tone = row.dataset.tone;
    if (tone) elements.highlight.dataset.tone = tone;
    else delete elements.highlight.dataset.tone;
    this.highlighted = index;
    this.hlOpacity.t = 1;
    startAnimation(this);
  }

  frame(dt: number): void {
    advanceSpring(this.height, dt);
    advanceSpring(this.opacity, dt);
    advanceSpring(this.hlTop, dt);
    advanceSpring(this.hlBottom, dt);
    advanceSpring(this.hlOpacity, dt);
    for (const row of this.animatedRows) {
      const spring = this.rowSprings.get(row);
      if (spring) advanceSpring(spring, dt);
    }
  }

  render(): void {
    const elements = this.elements;
    if (!elements) return;
    const { panel, highlight } = elements;
    const height = Math.max(0, this.height.x);
    const opacity = clamp(this.opacity.x, 0, 1);
    const grown = this.heightTarget > 0 ? clamp(this.height.x / this.heightTarget, 0, 1.06) : 1;
    panel.style.height = `${fixed(height, 2)}px`;
    panel.style.opacity = fixed(opacity, 3);
    panel.style.transform = `scaleX(${fixed(0.9 + 0.1 * grown, 4)})`;
    panel.style.overflowY =
      this.open && Math.abs(this.height.x - this.heightTarget) <= 0.5 ? 'auto' : 'hidden';

    for (const row of this.animatedRows) {
      const spring = this.rowSprings.get(row);
      if (!spring) continue;
      row.style.opacity = fixed(clamp(spring.x, 0, 1), 3);
      row.style.transform = `translateY(${fixed((1 - spring.x) * ROW_RISE_PX, 2)}px)`;
    }

    if (this.highlightRows.length > 0) {
      const first = this.rowsTop;
      const last = this.rowsBottom;
      const top = clamp(
        Math.min(this.hlTop.x, this.hlBottom.x - HIGHLIGHT_MIN_PX),
        first,
        Math.max(first, last - HIGHLIGHT_MIN_PX),
      );
      const bottom = clamp(this.hlBottom.x, top + HIGHLIGHT_MIN_PX, Math.max(top + HIGHLIGHT_MIN_PX, last));
      highlight.style.transform = `translateY(${fixed(top, 2)}px)`;
      highlight.style.height = `${fixed(bottom - top, 2)}px`;
      highlight.style.opacity = fixed(clamp(this.hlOpacity.x, 0, 1) * opacity, 3);
    } else {
      highlight.style.opacity = '0';
    }

    if (this.closedAndDone() && !this.finished) {
      this.finished = true;
      this.onFinished();
    }
  }

  done(): boolean {
    if (!this.open) return this.closedAndDone();
    return (
      springAtRest(this.height, 0.5) &&
      springAtRest(this.opacity) &&
      springAtRest(this.hlTop, 0.5) &&
      springAtRest(this.hlBottom, 0.5) &&
      springAtRest(this.hlOpacity) &&
      this.animatedRows.every((row) => {
        const spring = this.rowSprings.get(row);
        return !spring || springAtRest(spring);
      })
    );
  }

  /** Stops everything; the owner is going away. */
  dispose(): void {
    this.clearTimers();
    stopAnimation(this);
  }

  private closedAndDone(): boolean {
    return !this.open && this.timers.size === 0 && this.height.x < 0.5 && this.opacity.x < 0.01;
  }

  private clearTimers(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }

  private collectRows(): void {
    const elements = this.elements;
    if (!elements) return;
    this.animatedRows = Array.from(elements.body.querySelectorAll<HTMLElement>(ANIMATED_ROWS));
    this.highlightRows = Array.from(elements.body.querySelectorAll<HTMLElement>(HIGHLIGHT_ROWS));
    const first = this.highlightRows[0];
    const last = this.highlightRows[this.highlightRows.length - 1];
    this.rowsTop = first ? offsetTopWithin(first, elements.panel) : 0;
    this.rowsBottom = last ? offsetTopWithin(last, elements.panel) + last.offsetHeight : 0;
  }
}
