// "Truck route": the route of the load's places, looked up from the backend a moment
// after the places stop changing, with miles, drive time, pay per mile, a warning when a
// town was placed in another state than the one heard, and the map.
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { laneKey } from '../../../core/loads';
import { fetchRoute } from '../../backend/api';
import type { Route } from '../../backend/routeTypes';
import {
  ROUTE_DEBOUNCE_MS,
  ROUTE_LIMIT_TEXT,
  figuresLine,
  payLine,
  placeMismatchNote,
  routeErrorText,
  statusLine,
  type CardAnswer,
} from './routeText';

const RouteMap = lazy(() => import('./RouteMap'));

/** Reaches the backend; tests put a fake in. */
export const routeDeps = {
  fetchRoute: (pickup: string, delivery: string, signal: AbortSignal, origin?: string) =>
    fetchRoute(pickup, delivery, signal, origin),
};

export interface RouteCardProps {
  driverLocation: string;
  pickup: string;
  delivery: string;
  quotedMiles: string;
  rate: string;
  /** Given: the owner keeps the answer (with onAnswer) or the card only shows it (without). */
  answer?: CardAnswer | null;
  onAnswer?: (answer: CardAnswer) => void;
  /** The map's height: 13 rem in the main window, 11 in the widget. */
  mapHeightRem?: number;
}

export function RouteCard({ driverLocation, pickup, delivery, quotedMiles, rate, answer, onAnswer, mapHeightRem = 13 }: RouteCardProps) {
  const displayOnly = answer !== undefined && !onAnswer;
  const origin = driverLocation.trim();
  const from = pickup.trim();
  const to = delivery.trim();
  const lane = laneKey(origin, from, to);

  const [own, setOwn] = useState<CardAnswer | null>(null);
  const [retrying, setRetrying] = useState(false);
  const [retryTick, setRetryTick] = useState(0);
  const immediate = useRef(false);
  const deliver = useRef<(a: CardAnswer) => void>(() => {});
  deliver.current = (a) => {
    if (onAnswer) onAnswer(a);
    else setOwn(a);
    setRetrying(false);
  };

  useEffect(() => {
    if (displayOnly || !from || !to) return undefined;
    const controller = new AbortController();
    const asked = lane;
    // Only the press of "Try again" skips the wait, never the changes after it.
    const wait = immediate.current ? 0 : ROUTE_DEBOUNCE_MS;
    immediate.current = false;
    const timer = setTimeout(() => {
      routeDeps.fetchRoute(from, to, controller.signal, origin || undefined).then(
        (route) => {
          if (!controller.signal.aborted) deliver.current({ lane: asked, route });
        },
        (err: unknown) => {
          if (controller.signal.aborted) return;
          console.warn('Route lookup failed:', err);
          deliver.current({ lane: asked, error: routeErrorText(err) });
        },
      );
    }, wait);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [displayOnly, from, to, origin, retryTick]);

  const current = answer !== undefined ? answer : own;
  const both = from !== '' && to !== '';
  const fresh = current?.lane === lane;
  const route: Route | null = both ? (current?.route ?? null) : null;
  const freshError = fresh && current?.error ? current.error : null;
  const updating = both && !fresh;
  const status = statusLine({ pickup: from, delivery: to, updating, retrying, route, freshError });
  const canRetry = !displayOnly && freshError !== null && !retrying && freshError !== ROUTE_LIMIT_TEXT;
  const notes =
    route && fresh
      ? [
          origin && route.deadhead ? placeMismatchNote(origin, route.deadhead.origin.label) : null,
          placeMismatchNote(from, route.pickup.label),
          placeMismatchNote(to, route.delivery.label),
        ].filter((note): note is string => note !== null)
      : [];
  const pay = payLine(route, rate);

  // The map's panes and controls carry stacking values in the hundreds: the card is a
  // stacking context of its own (isolate) so dialogs, menus and notices stay above it.
  return (
    <section
      aria-label="Truck route"
      className="relative isolate z-0 rounded-xl border border-white/[0.08] bg-white/[0.02] p-3.5" data-testid="route-card">
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold text-slate-100">Truck route</h3>
        <span className="rounded-full border border-accent-400/30 px-1.5 py-px text-[10px] font-semibold uppercase tracking-wider text-accent-200">
          experimental
        </span>
      </div>
      <p className="mt-1.5 text-sm tabular-nums text-slate-200" data-testid="route-figures">
        {figuresLine(route, quotedMiles)}
      </p>
      {pay ? (
        <p className="text-xs tabular-nums text-slate-400" data-testid="route-pay">
          {pay}
        </p>
      ) : null}
      <div className="mt-1 flex min-w-0 items-center gap-2">
        <p className="min-w-0 truncate text-xs text-slate-400" title={status} data-testid="route-status">
          {status}
        </p>
        {canRetry ? (
          <button
            type="button"
            className="shrink-0 rounded-md border border-white/10 px-2 py-0.5 text-xs font-medium text-slate-200 hover:bg-white/5"
            onClick={() => {
              setRetrying(true);
              immediate.current = true;
              setRetryTick((n) => n + 1);
            }}
          >
            Try again
          </button>
        ) : null}
      </div>
      {notes.map((note) => (
        <p key={note} role="status" className="mt-1 text-xs text-amber-300">
          {note}
        </p>
      ))}
      <div className="mt-2.5">
        <Suspense fallback={<div style={{ height: `${mapHeightRem}rem` }} className="rounded-lg bg-slate-950/60" />}>
          <RouteMap route={route} faded={updating && route !== null} heightRem={mapHeightRem} />
        </Suspense>
      </div>
    </section>
  );
}
