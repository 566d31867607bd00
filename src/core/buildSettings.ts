// Settings fixed when the pages are built (config/settings.json or the file named
// by ROZEVIZ_SETTINGS). vite.config.ts validates them and injects them as one
// constant; no page reads them from anywhere else.

export interface BuildSettings {
  /** The backend's base address, without a trailing slash. */
  backendBaseUrl: string;
  /** The backend's public client key, sent with every request. */
  backendPublicKey: string;
  /** The RingCentral setup guide's web page; the native side opens only this address. */
  rcGuideUrl: string;
  /** The route card's raster tiles; without them the map draws the route on a blank ground. */
  mapTiles?: { baseUrl: string; key: string };
}

declare const __BUILD_SETTINGS__: BuildSettings;

export const buildSettings: Readonly<BuildSettings> = Object.freeze({ ...__BUILD_SETTINGS__ });

export const { backendBaseUrl, backendPublicKey, rcGuideUrl } = buildSettings;
