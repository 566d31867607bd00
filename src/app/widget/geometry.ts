// The widget window's rectangles and its remembered place. All numbers are logical
// pixels of the widget's monitor, whose top-left corner counts as 0, 0.
import { readJson, STORAGE_KEYS, writeJson } from '../../core/storage';
import type { WidgetGeometry } from '../../core/records';

export const COLLAPSED_SIZE = 240;
export const EXPANDED_MAX_W = 400;
export const EXPANDED_MAX_H = 680;
/** The dock at the bottom of the expanded panel; the orb sits in its middle. */
export const DOCK_HEIGHT = 150;
const ORB_CENTRE_FROM_BOTTOM = DOCK_HEIGHT / 2;
const HALF = COLLAPSED_SIZE / 2;

export interface WidgetRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Where the window is, how big, and the screen it is on. */
export interface WidgetGeometryRecord extends WidgetRect {
  screenW: number;
  screenH: number;
  usesLayerShell: boolean;
}

export function initialGeometry(): WidgetGeometryRecord {
  // The native side says where the widget is before anything moves it; until then it
  // is a collapsed widget on a common screen, moved by the page itself.
  return { x: 100, y: 100, w: COLLAPSED_SIZE, h: COLLAPSED_SIZE, screenW: 1920, screenH: 1080, usesLayerShell: false };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

export function clampWidgetRect(x: number, y: number, w: number, h: number, screenW: number, screenH: number): WidgetRect {
  return {
    x: Math.round(clamp(x, 0, Math.max(0, screenW - w))),
    y: Math.round(clamp(y, 0, Math.max(0, screenH - h))),
    w,
    h,
  };
}

/** The panel grown from the collapsed widget at x, y, its dock's orb where the orb was. */
export function expandedWidgetRect(g: Pick<WidgetGeometryRecord, 'x' | 'y' | 'screenW' | 'screenH'>): WidgetRect {
  const w = Math.min(EXPANDED_MAX_W, g.screenW);
  const h = Math.min(EXPANDED_MAX_H, g.screenH);
  const cx = g.x + HALF;
  const cy = g.y + HALF;
  return clampWidgetRect(cx - w / 2, cy - (h - ORB_CENTRE_FROM_BOTTOM), w, h, g.screenW, g.screenH);
}

/** The collapsed widget placed where the expanded panel's orb is. */
export function collapsedWidgetRect(g: WidgetGeometryRecord): WidgetRect {
  const cx = g.x + g.w / 2;
  const cy = g.y + g.h - ORB_CENTRE_FROM_BOTTOM;
  return clampWidgetRect(cx - HALF, cy - HALF, COLLAPSED_SIZE, COLLAPSED_SIZE, g.screenW, g.screenH);
}

/** Takes what the native side told; the size stays what the page last set. */
export function applyWidgetGeometry(g: WidgetGeometryRecord, payload: Partial<WidgetGeometry> | null | undefined): WidgetGeometryRecord {
  if (!payload || typeof payload !== 'object') return g;
  const num = (v: unknown, old: number) => (typeof v === 'number' && Number.isFinite(v) ? v : old);
  return {
    ...g,
    x: num(payload.x, g.x),
    y: num(payload.y, g.y),
    screenW: num(payload.screen_w, g.screenW),
    screenH: num(payload.screen_h, g.screenH),
    usesLayerShell: typeof payload.uses_layer_shell === 'boolean' ? payload.uses_layer_shell : g.usesLayerShell,
  };
}

export interface SavedPosition {
  x: number;
  y: number;
}

const isSavedPosition = (v: unknown): v is SavedPosition =>
  typeof v === 'object' &&
  v !== null &&
  typeof (v as SavedPosition).x === 'number' &&
  typeof (v as SavedPosition).y === 'number' &&
  Number.isFinite((v as SavedPosition).x) &&
  Number.isFinite((v as SavedPosition).y);

export function loadWidgetPosition(): SavedPosition | null {
  return readJson<SavedPosition | null>(STORAGE_KEYS.widgetPosition, null, isSavedPosition);
}

export function saveWidgetPosition(pos: SavedPosition): void {
  writeJson(STORAGE_KEYS.widgetPosition, { x: pos.x, y: pos.y });
}
