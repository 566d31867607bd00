// Dragging the widget by any part of it that is not a control: the page moves its own
// window, one move per animation frame, and remembers where a collapsed widget was left.
import { useEffect, type MutableRefObject, type RefObject } from 'react';
import { invokeCommand } from '../../core/bridge';
import { COMMANDS } from '../../core/commands';
import { COLLAPSED_SIZE, saveWidgetPosition, type WidgetGeometryRecord } from './geometry';

const NOT_A_HANDLE = 'button, input, textarea, select, a, [data-scroll-area]';

export function moveWidget(x: number, y: number, logText: string): void {
  invokeCommand(COMMANDS.moveWidget, { x, y }).catch((err: unknown) => console.error(logText, err));
}

/** `view` names the rendered view: the root element is another one when it changes. */
export function useWidgetDrag(
  rootRef: RefObject<HTMLElement>,
  geometry: MutableRefObject<WidgetGeometryRecord>,
  view: string,
): void {
  useEffect(() => {
    const root = rootRef.current;
    if (!root) return undefined;
    let drag: { pointerId: number; sx: number; sy: number; x: number; y: number; px: number; py: number } | null = null;
    let frame: number | null = null;

    const point = (e: PointerEvent) =>
      geometry.current.usesLayerShell ? { px: e.clientX, py: e.clientY } : { px: e.screenX, py: e.screenY };

    const update = () => {
      frame = null;
      if (!drag) return;
      const g = geometry.current;
      const x = Math.round(Math.min(Math.max(drag.x + (drag.px - drag.sx), 0), Math.max(0, g.screenW - g.w)));
      const y = Math.round(Math.min(Math.max(drag.y + (drag.py - drag.sy), 0), Math.max(0, g.screenH - g.h)));
      if (x === g.x && y === g.y) return;
      geometry.current = { ...g, x, y };
      moveWidget(x, y, 'Widget move error:');
    };

    const onDown = (e: PointerEvent) => {
      if (e.button !== 0) return;
      if (e.target instanceof Element && e.target.closest(NOT_A_HANDLE)) return;
      const { px, py } = point(e);
      drag = { pointerId: e.pointerId, sx: px, sy: py, px, py, x: geometry.current.x, y: geometry.current.y };
      try {
        root.setPointerCapture(e.pointerId);
      } catch {
        // A pointer the engine no longer knows: the drag still follows the moves it gets.
      }
      e.preventDefault();
    };
    const onMove = (e: PointerEvent) => {
      if (!drag || e.pointerId !== drag.pointerId) return;
      const { px, py } = point(e);
      drag.px = px;
      drag.py = py;
      if (frame === null) frame = requestAnimationFrame(update);
    };
    const onEnd = (e: PointerEvent) => {
      if (!drag || e.pointerId !== drag.pointerId) return;
      if (frame !== null) {
        cancelAnimationFrame(frame);
        update();
      }
      drag = null;
      try {
        root.releasePointerCapture(e.pointerId);
      } catch {
        // Already released.
      }
      const g = geometry.current;
      moveWidget(g.x, g.y, 'Widget move error:');
      if (g.w === COLLAPSED_SIZE) saveWidgetPosition({ x: g.x, y: g.y });
    };

    root.addEventListener('pointerdown', onDown);
    root.addEventListener('pointermove', onMove);
    root.addEventListener('pointerup', onEnd);
    root.addEventListener('pointercancel', onEnd);
    return () => {
      root.removeEventListener('pointerdown', onDown);
      root.removeEventListener('pointermove', onMove);
      root.removeEventListener('pointerup', onEnd);
      root.removeEventListener('pointercancel', onEnd);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [rootRef, geometry, view]);
}
