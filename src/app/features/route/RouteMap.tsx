// The route card's map: raster tiles, the loaded leg, the dashed empty leg from the
// driver and the three markers. The map is made once; a new route redraws its layer.
import L from 'leaflet';
import 'leaflet/dist/leaflet.css';
import './route.css';
import { useEffect, useRef } from 'react';
import { buildSettings } from '../../../core/buildSettings';
import type { Route } from '../../backend/routeTypes';
import { CONTIGUOUS_US_BOUNDS } from './routeText';

export const TILE_STYLE = 'streets-v2';
const OUTLINE = '#0f172a';
const DEADHEAD_GREY = '#94a3b8';

/** The tile address template with the key, or null when the build names no tile service. */
export function tileUrlTemplate(tiles: { baseUrl: string; key: string } | null = buildSettings.mapTiles ?? null): string | null {
  if (!tiles) return null;
  return `${tiles.baseUrl}/maps/${TILE_STYLE}/256/{z}/{x}/{y}.png?key=${encodeURIComponent(tiles.key)}`;
}

/** Light tiles are darkened on screen to sit in the dark window; dark styles are left alone. */
export function darkensTiles(style: string): boolean {
  return !/dark|night|black|matter/i.test(style);
}

export const MAP_ATTRIBUTION =
  '<a href="https://www.openstreetmap.org/copyright" target="_blank" rel="noopener noreferrer">© OpenStreetMap contributors</a>' +
  ' · <a href="https://www.geonames.org/" target="_blank" rel="noopener noreferrer">GeoNames</a>';

function accentColour(): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue('--lf-accent-500').trim();
  // The theme keeps its shades as "r g b" triplets for tailwind's alpha syntax.
  if (/^\d+\s+\d+\s+\d+$/.test(value)) return `rgb(${value.split(/\s+/).join(', ')})`;
  return value || '#995fff';
}

const toBounds = (box: typeof CONTIGUOUS_US_BOUNDS) => L.latLngBounds(box[0] as [number, number], box[1] as [number, number]);

function draw(layer: L.LayerGroup, route: Route): L.LatLngBounds {
  const accent = accentColour();
  const bounds = L.latLngBounds([]);
  const loaded = L.polyline(route.path, { color: accent, weight: 4, opacity: 0.9 }).addTo(layer);
  bounds.extend(loaded.getBounds());
  const dot = (lat: number, lon: number, fill: string, tip: string) =>
    L.circleMarker([lat, lon], { radius: 6, color: OUTLINE, weight: 2, fillColor: fill, fillOpacity: 1 })
      .bindTooltip(tip)
      .addTo(layer);
  if (route.deadhead) {
    const empty = L.polyline(route.deadhead.path, { color: DEADHEAD_GREY, weight: 3, opacity: 0.85, dashArray: '6 7' }).addTo(layer);
    bounds.extend(empty.getBounds());
    dot(route.deadhead.origin.lat, route.deadhead.origin.lon, DEADHEAD_GREY, 'Driver');
  }
  dot(route.pickup.lat, route.pickup.lon, '#f8fafc', 'Pickup');
  dot(route.delivery.lat, route.delivery.lon, accent, 'Delivery');
  return bounds;
}

export interface RouteMapProps {
  route: Route | null;
  /** Faded while a newer route is being looked up. */
  faded: boolean;
  heightRem: number;
}

export default function RouteMap({ route, faded, heightRem }: RouteMapProps) {
  const host = useRef<HTMLDivElement>(null);
  const map = useRef<{ map: L.Map; layer: L.LayerGroup } | null>(null);
  // What the view was last fitted to, fitted again when the card's size changes.
  const target = useRef<{ bounds: L.LatLngBounds; padding: [number, number] }>({ bounds: toBounds(CONTIGUOUS_US_BOUNDS), padding: [0, 0] });

  useEffect(() => {
    const el = host.current;
    if (!el) return undefined;
    const m = L.map(el, { zoomControl: false, scrollWheelZoom: false, attributionControl: false });
    L.control.zoom({ position: 'bottomright' }).addTo(m);
    L.control.attribution({ prefix: false, position: 'bottomleft' }).addTo(m);
    const template = tileUrlTemplate();
    if (template) L.tileLayer(template, { tileSize: 256, maxZoom: 18, attribution: MAP_ATTRIBUTION }).addTo(m);
    else m.attributionControl?.addAttribution(MAP_ATTRIBUTION);
    const layer = L.layerGroup().addTo(m);
    m.fitBounds(target.current.bounds, { padding: target.current.padding });
    map.current = { map: m, layer };
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(() => {
        m.invalidateSize();
        m.fitBounds(target.current.bounds, { padding: target.current.padding });
      });
      observer.observe(el);
    }
    return () => {
      observer?.disconnect();
      m.remove();
      map.current = null;
    };
  }, []);

  useEffect(() => {
    const current = map.current;
    if (!current) return;
    current.layer.clearLayers();
    const bounds = route ? draw(current.layer, route) : null;
    target.current =
      bounds && bounds.isValid()
        ? { bounds, padding: [20, 20] }
        : { bounds: toBounds(CONTIGUOUS_US_BOUNDS), padding: [0, 0] };
    current.map.fitBounds(target.current.bounds, { padding: target.current.padding });
  }, [route]);

  return (
    <div
      ref={host}
      data-testid="route-map"
      data-faded={faded ? '' : undefined}
      className={`lf-route-map overflow-hidden rounded-lg ${darkensTiles(TILE_STYLE) ? 'lf-route-map-darkened' : ''}`}
      style={{ height: `${heightRem}rem`, opacity: faded ? 0.55 : 1, transition: 'opacity 200ms ease' }}
    />
  );
}
