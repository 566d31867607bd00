// The route card as the main window and the widget mount it: its code (and the map
// library) loads on first use, and a card that cannot be drawn says so in its place
// instead of taking the window down with it.
import { lazy, Suspense } from 'react';
import { ErrorBoundary } from '../../../core/ErrorBoundary';
import type { RouteCardProps } from './RouteCard';
import type { CardAnswer } from './routeText';

const RouteCard = lazy(() => import('./RouteCard').then((m) => ({ default: m.RouteCard })));

export const ROUTE_CARD_FAILED_TEXT = "The route can't be shown right now.";

export function LazyRouteCard(props: RouteCardProps) {
  return (
    <ErrorBoundary name="The route card" text={ROUTE_CARD_FAILED_TEXT} resetKey={props.answer}>
      <Suspense fallback={null}>
        <RouteCard {...props} />
      </Suspense>
    </ErrorBoundary>
  );
}

/** A route answer as another window sent it: only its outline is checked here. */
export function asCardAnswer(value: unknown): CardAnswer | null {
  if (typeof value !== 'object' || value === null) return null;
  const answer = value as { lane?: unknown; route?: unknown; error?: unknown };
  if (typeof answer.lane !== 'string') return null;
  if (typeof answer.error === 'string') return { lane: answer.lane, error: answer.error };
  if (typeof answer.route === 'object' && answer.route !== null) return value as CardAnswer;
  return null;
}
