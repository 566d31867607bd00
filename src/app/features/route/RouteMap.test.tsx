import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Route } from '../../backend/routeTypes';
import RouteMap, { darkensTiles, tileUrlTemplate } from './RouteMap';

const route: Route = {
  path: [
    [35.2, -101.8],
    [36.1, -95.9],
  ],
  miles: 370,
  duration_seconds: 25000,
  pickup: { lat: 35.2, lon: -101.8, label: 'Amarillo, TX, USA' },
  delivery: { lat: 36.1, lon: -95.9, label: 'Tulsa, OK, USA' },
  deadhead: { path: [[37.1, -94.5], [35.2, -101.8]], miles: 420, duration_seconds: 29000, origin: { lat: 37.1, lon: -94.5, label: 'Joplin, MO, USA' } },
};

describe('RouteMap', () => {
  it('asks the tile service by style, size and key, and darkens only light styles', () => {
    expect(tileUrlTemplate({ baseUrl: 'https://tiles.example.com', key: 'abcDEF1234567890abcd' })).toBe(
      'https://tiles.example.com/maps/streets-v2/256/{z}/{x}/{y}.png?key=abcDEF1234567890abcd',
    );
    expect(tileUrlTemplate(null)).toBeNull();
    expect(['streets-v2', 'dataviz-dark', 'night', 'toner-black', 'matter'].map(darkensTiles)).toEqual([true, false, false, false, false]);
  });

  it('draws the loaded line, the dashed empty leg and three markers, and clears them without a route', () => {
    const { container, rerender } = render(<RouteMap route={route} faded={false} heightRem={13} />);
    const paths = () => [...container.querySelectorAll('.leaflet-overlay-pane path')];
    expect(paths()).toHaveLength(5);
    const dashed = paths().filter((p) => p.getAttribute('stroke-dasharray') === '6 7');
    expect(dashed).toHaveLength(1);
    expect(dashed[0]!.getAttribute('stroke')).toBe('#94a3b8');
    expect(paths().filter((p) => p.getAttribute('stroke-width') === '4')).toHaveLength(1);
    expect(container.querySelector('.leaflet-control-zoom')?.closest('.leaflet-bottom.leaflet-right')).not.toBeNull();
    rerender(<RouteMap route={null} faded heightRem={13} />);
    expect(paths()).toHaveLength(0);
    expect(container.querySelector('[data-testid="route-map"]')).toHaveStyle({ opacity: '0.55' });
  });
});
