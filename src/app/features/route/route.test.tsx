import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FunctionError } from '../../backend/errors';
import type { Route } from '../../backend/routeTypes';
import { RouteCard, routeDeps } from './RouteCard';
import {
  ROUTE_DEBOUNCE_MS,
  figuresLine,
  formatDriveTime,
  payLine,
  placeMismatchNote,
  routeErrorText,
  statusLine,
  type CardAnswer,
} from './routeText';

vi.mock('./RouteMap', () => ({
  default: ({ route, faded }: { route: Route | null; faded: boolean }) => (
    <div data-testid="route-map" data-route={route ? `${route.pickup.label}|${route.delivery.label}` : ''} data-faded={faded ? 'yes' : 'no'} />
  ),
}));

const place = (label: string, lat = 35, lon = -97) => ({ label, lat, lon });
const route = (pickup: string, delivery: string, extra: Partial<Route> = {}): Route => ({
  path: [
    [35, -101],
    [36, -96],
  ],
  miles: 400,
  duration_seconds: 3725,
  pickup: place(pickup),
  delivery: place(delivery),
  ...extra,
});

describe('route texts', () => {
  it.each([
    [3725, '1 h 2 min'],
    [59, '1 min'],
    [29, '0 min'],
    [7200, '2 h 0 min'],
  ])('%i seconds of driving read %s', (seconds, text) => {
    expect(formatDriveTime(seconds)).toBe(text);
  });

  it.each([
    ['Springfield, IL', 'Springfield, MO, USA', 'No Springfield found in Illinois. The route uses Springfield, MO, USA.'],
    ['Springfield', 'Springfield, MO, USA', null],
    ['Springfield, Illinois, USA', 'Springfield, IL, USA', null],
    ['Columbus, Ohio', 'Columbus, GA, United States', 'No Columbus found in Ohio. The route uses Columbus, GA, United States.'],
    ['Kansas City, Kansas', 'Kansas City, MO', 'No Kansas City found in Kansas. The route uses Kansas City, MO.'],
    ['Portland Maine', 'Portland, OR', 'No Portland found in Maine. The route uses Portland, OR.'],
    ['Vancouver, BC, Canada', 'Vancouver, WA', 'No Vancouver found in British Columbia. The route uses Vancouver, WA.'],
    ['Dallas, Tex', 'Dallas, TX', null],
    ['Dallas, TX', '', null],
  ])('said %j, resolved %j', (said, label, note) => {
    expect(placeMismatchNote(said, label)).toBe(note);
  });

  it('works out the pay per mile, with the empty leg when there is one', () => {
    expect(payLine(route('A', 'B'), '$2.50/mi')).toBe('$2.50/loaded mi');
    expect(payLine(route('A', 'B'), '$1,000')).toBe('$2.50/loaded mi');
    const deadhead = { path: [] as [number, number][], miles: 100, duration_seconds: 2400, origin: place('Joplin, MO') };
    expect(payLine(route('A', 'B', { deadhead }), '$1,000')).toBe('$2.50/loaded mi · $2.00/total mi · 1 h 42 min driving');
    expect(payLine(route('A', 'B', { deadhead }), 'call me')).toBe('1 h 42 min driving');
    expect(payLine(route('A', 'B'), '')).toBe('');
    expect(figuresLine(route('A', 'B', { miles: 1234 }), '1,200')).toBe('1,234 mi · 1 h 2 min driving · load says 1,200');
    expect(figuresLine(route('A', 'B', { deadhead }), '')).toBe('Deadhead 100 mi · Loaded 400 mi · Total 500 mi');
    expect(figuresLine(null, '400')).toBe('— mi · — driving');
  });

  it('turns failures into the card sentences', () => {
    expect(routeErrorText(new FunctionError('slow down', 429))).toBe('Route limit reached for this hour');
    expect(routeErrorText(new FunctionError('Could not find that pickup', 404))).toBe('Could not find that pickup');
    expect(routeErrorText(new FunctionError('Edge Function returned a non-2xx status code', 422))).toBe('Route unavailable right now');
    expect(routeErrorText(new FunctionError('Could not find that pickup', 500))).toBe('Route unavailable right now');
    expect(routeErrorText(new TypeError('Failed to fetch'))).toBe('Route unavailable right now');
  });

  it('says what the card waits for', () => {
    const base = { updating: false, retrying: false, route: null, freshError: null };
    expect(statusLine({ ...base, pickup: '', delivery: '' })).toBe('Appears when pickup and delivery are heard');
    expect(statusLine({ ...base, pickup: 'A', delivery: '' })).toBe('Waiting for delivery');
    expect(statusLine({ ...base, pickup: '', delivery: 'B' })).toBe('Waiting for pickup');
    expect(statusLine({ ...base, pickup: 'A', delivery: 'B', updating: true })).toBe('Finding the route…');
    expect(statusLine({ ...base, pickup: 'A', delivery: 'B', route: route('Amarillo, TX', 'Tulsa, OK', { deadhead_error: 'no road found' }) })).toBe(
      'Deadhead: no road found',
    );
    expect(statusLine({ ...base, pickup: 'A', delivery: 'B', route: route('Amarillo, TX', 'Tulsa, OK') })).toBe('Amarillo, TX → Tulsa, OK');
  });
});

describe('RouteCard', () => {
  const original = { ...routeDeps };
  let calls: { pickup: string; delivery: string; origin?: string; signal: AbortSignal; resolve: (r: Route) => void; reject: (e: unknown) => void }[];

  beforeEach(() => {
    vi.useFakeTimers();
    calls = [];
    routeDeps.fetchRoute = vi.fn(
      (pickup: string, delivery: string, signal: AbortSignal, origin?: string) =>
        new Promise<Route>((resolve, reject) => calls.push({ pickup, delivery, origin, signal, resolve, reject })),
    );
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    Object.assign(routeDeps, original);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const props = { driverLocation: '', quotedMiles: '', rate: '$2.50/mi' };
  const flush = () => act(async () => {});
  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it('waits after a change, aborts a lookup when the places change, and keeps only the latest answer', async () => {
    const { rerender } = render(<RouteCard {...props} pickup="Amarillo, TX" delivery="Tulsa, OK" />);
    await wait(ROUTE_DEBOUNCE_MS - 1);
    expect(calls).toHaveLength(0);
    rerender(<RouteCard {...props} pickup="Amarillo, TX" delivery="Tulsa, OK " />); // same places once trimmed
    await wait(1);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ pickup: 'Amarillo, TX', delivery: 'Tulsa, OK', origin: undefined });

    rerender(<RouteCard {...props} pickup="Amarillo, TX" delivery="Dallas, TX" driverLocation="Joplin, MO" />);
    expect(calls[0]!.signal.aborted).toBe(true);
    await act(async () => calls[0]!.resolve(route('Amarillo, TX', 'Tulsa, OK')));
    expect(screen.getByTestId('route-status')).toHaveTextContent('Finding the route…');
    await wait(ROUTE_DEBOUNCE_MS);
    expect(calls[1]).toMatchObject({ delivery: 'Dallas, TX', origin: 'Joplin, MO' });
    await act(async () => calls[1]!.resolve(route('Amarillo, TX', 'Dallas, TX')));
    await flush();
    expect(screen.getByTestId('route-status')).toHaveTextContent('Amarillo, TX → Dallas, TX');
    expect(screen.getByTestId('route-figures')).toHaveTextContent('400 mi · 1 h 2 min driving');
    expect(screen.getByTestId('route-pay')).toHaveTextContent('$2.50/loaded mi');
    expect(screen.getByTestId('route-map')).toHaveAttribute('data-route', 'Amarillo, TX|Dallas, TX');
  });

  it('keeps the old route drawn and faded while the new places are looked up, and warns about a misplaced town', async () => {
    const { rerender } = render(<RouteCard {...props} pickup="Springfield, IL" delivery="Tulsa, OK" />);
    await wait(ROUTE_DEBOUNCE_MS);
    await act(async () => calls[0]!.resolve(route('Springfield, MO, USA', 'Tulsa, OK, USA')));
    await flush();
    expect(screen.getByRole('status')).toHaveTextContent('No Springfield found in Illinois. The route uses Springfield, MO, USA.');
    rerender(<RouteCard {...props} pickup="Springfield, IL" delivery="Wichita, KS" />);
    expect(screen.getByTestId('route-status')).toHaveTextContent('Updating route…');
    expect(screen.getByTestId('route-map')).toHaveAttribute('data-faded', 'yes');
    expect(screen.getByTestId('route-map')).toHaveAttribute('data-route', 'Springfield, MO, USA|Tulsa, OK, USA');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('offers "Try again" after a failure, which looks up at once; the next change still waits', async () => {
    const { rerender } = render(<RouteCard {...props} pickup="Amarillo, TX" delivery="Tulsa, OK" />);
    await wait(ROUTE_DEBOUNCE_MS);
    await act(async () => calls[0]!.reject(new FunctionError('Could not find that delivery', 404)));
    expect(screen.getByTestId('route-status')).toHaveTextContent('Could not find that delivery');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await wait(0);
    expect(calls).toHaveLength(2);
    expect(screen.getByTestId('route-status')).toHaveTextContent('Finding the route…');
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    await act(async () => calls[1]!.resolve(route('Amarillo, TX', 'Tulsa, OK')));

    rerender(<RouteCard {...props} pickup="Amarillo, TX" delivery="Dallas, TX" />);
    await wait(ROUTE_DEBOUNCE_MS - 1);
    expect(calls).toHaveLength(2);
    await wait(1);
    expect(calls).toHaveLength(3);
  });

  it('shows the rate limit without a retry', async () => {
    render(<RouteCard {...props} pickup="Amarillo, TX" delivery="Tulsa, OK" />);
    await wait(ROUTE_DEBOUNCE_MS);
    await act(async () => calls[0]!.reject(new FunctionError('Too many requests', 429)));
    expect(screen.getByTestId('route-status')).toHaveTextContent('Route limit reached for this hour');
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
  });

  it('hands answers to its owner, and a display-only card never looks up', async () => {
    const onAnswer = vi.fn();
    const { unmount } = render(<RouteCard {...props} pickup="Amarillo, TX" delivery="Tulsa, OK" answer={null} onAnswer={onAnswer} />);
    await wait(ROUTE_DEBOUNCE_MS);
    await act(async () => calls[0]!.resolve(route('Amarillo, TX', 'Tulsa, OK')));
    expect(onAnswer).toHaveBeenCalledWith({ lane: '|amarillo, tx|tulsa, ok', route: expect.objectContaining({ miles: 400 }) });
    unmount();

    const older: CardAnswer = { lane: '|amarillo, tx|tulsa, ok', route: route('Amarillo, TX', 'Tulsa, OK') };
    render(<RouteCard {...props} pickup="Amarillo, TX" delivery="Dallas, TX" answer={older} />);
    await wait(ROUTE_DEBOUNCE_MS * 3);
    expect(calls).toHaveLength(1);
    expect(screen.getByTestId('route-status')).toHaveTextContent('Updating route…');
  });

  it('waits for both places', async () => {
    render(<RouteCard {...props} pickup="Amarillo, TX" delivery="  " />);
    await wait(ROUTE_DEBOUNCE_MS * 2);
    expect(calls).toHaveLength(0);
    expect(screen.getByTestId('route-status')).toHaveTextContent('Waiting for delivery');
    expect(screen.getByTestId('route-figures')).toHaveTextContent('— mi · — driving');
  });
});
