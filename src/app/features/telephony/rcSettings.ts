// The telephony addresses the build names (config/*.json), with the vendor's own as the default.
declare const __RC_SETTINGS__: { server: string; developerPortal: string; allowedServers: string[] } | null;

const PRODUCTION_SERVER = 'https://platform.ringcentral.com';

export const RC_DEFAULTS: Readonly<{ server: string; developerPortal: string; allowedServers: readonly string[] }> =
  Object.freeze(
    (typeof __RC_SETTINGS__ !== 'undefined' ? __RC_SETTINGS__ : null) ?? {
      server: PRODUCTION_SERVER,
      developerPortal: 'https://developers.ringcentral.com',
      allowedServers: [PRODUCTION_SERVER],
    },
  );
