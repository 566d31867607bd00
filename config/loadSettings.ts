// Reads the build settings for the page build. The native build reads the same
// JSON file through CMake (shell/cmake/settings.cmake), so the rules here must
// agree with it: the base address loses its trailing slashes, nothing else is
// rewritten (the guide address in particular is compared byte for byte by the
// native open_rc_guide command). Anything the pages would misbehave with is refused at build time,
// with a sentence that names the file and the field.
import { readFileSync } from 'node:fs';
import { isAbsolute, resolve } from 'node:path';
import { z } from 'zod';
import type { BuildSettings } from '../src/core/buildSettings';

export const SETTINGS_ENV = 'ROZEVIZ_SETTINGS';
export const DEFAULT_SETTINGS_FILE = 'config/settings.json';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

function typeError(what: string) {
  return (issue: { input?: unknown }) =>
    issue.input === undefined ? `is missing; it must be ${what}` : `must be a text: ${what}`;
}

/**
 * Checks an absolute web address and reports the first fault through `fail`.
 * Plain HTTP is for the local stand-ins only; a shipped build talks https.
 */
function checkWebAddress(text: string, fail: (message: string) => void): URL | undefined {
  if (/\s/.test(text)) {
    fail('must not contain white space');
    return undefined;
  }
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    fail(`is not an absolute address: "${text}"`);
    return undefined;
  }
  if (url.protocol === 'http:') {
    if (!LOOPBACK_HOSTS.has(url.hostname)) {
      fail(`must use https (plain http is accepted only for a loopback address): "${text}"`);
      return undefined;
    }
  } else if (url.protocol !== 'https:') {
    fail(`must be an https address: "${text}"`);
    return undefined;
  }
  if (url.username || url.password) {
    fail('must not carry a user name or password');
    return undefined;
  }
  return url;
}

const backendBaseUrl = z
  .string({ error: typeError("the backend's base address, such as https://api.example.com") })
  .superRefine((text, ctx) => {
    const fail = (message: string) => ctx.addIssue({ code: 'custom', message });
    const url = checkWebAddress(text, fail);
    if (url && (url.search || url.hash || text.includes('?') || text.includes('#'))) {
      fail('must not carry a query or a fragment; the service paths are appended to it');
    }
  })
  .transform((text) => text.replace(/\/+$/, ''));

// An ordinary web page opened in the user's browser: a query or a fragment is fine.
const rcGuideUrl = z
  .string({ error: typeError('the address of the RingCentral setup guide, such as https://example.com/guide') })
  .superRefine((text, ctx) => {
    checkWebAddress(text, (message) => ctx.addIssue({ code: 'custom', message }));
  });

const backendPublicKey = z
  .string({ error: typeError("the backend's public client key") })
  .min(1, 'is empty; it must be the backend\'s public client key')
  .regex(/^\S+$/, 'must not contain white space (it is sent as a request header)');

// The raster tile service of the route card: its address and its API key.
const mapTiles = z
  .object(
    {
      baseUrl: z
        .string({ error: typeError('the tile service address, such as https://api.maptiler.com') })
        .superRefine((text, ctx) => {
          checkWebAddress(text, (message) => ctx.addIssue({ code: 'custom', message }));
        })
        .transform((text) => text.replace(/\/+$/, '')),
      key: z
        .string({ error: typeError("the tile service's key: 20 letters and digits") })
        .regex(/^[A-Za-z0-9]{20}$/, "must be the tile service's key: 20 letters and digits"),
    },
    { error: 'must hold the tile service as {"baseUrl", "key"}' },
  )
  .optional();

// The telephony platform: its default address, the developer portal the guide names, and
// the only servers a dispatcher may point the connection at.
const webAddress = (what: string) =>
  z
    .string({ error: typeError(what) })
    .superRefine((text, ctx) => {
      checkWebAddress(text, (message) => ctx.addIssue({ code: 'custom', message }));
    })
    .transform((text) => text.replace(/\/+$/, ''));
const ringCentral = z
  .object(
    {
      server: webAddress('the production platform address, such as https://platform.ringcentral.com'),
      developerPortal: webAddress('the developer portal address'),
      allowedServers: z.array(webAddress('a platform address')).min(1, 'must name at least one server'),
    },
    { error: 'must hold {"server", "developerPortal", "allowedServers"}' },
  )
  .optional();

const settingsSchema = z.object(
  { backendBaseUrl, backendPublicKey, rcGuideUrl, mapTiles, ringCentral },
  { error: 'must hold a JSON object' },
);

export class BuildSettingsError extends Error {
  override name = 'BuildSettingsError';
  constructor(message: string) {
    super(message);
    // Vite prints a config error's stack; for a wrong settings file the sentence is all that helps.
    this.stack = `${this.name}: ${message}`;
  }
}

/** The telephony platform's addresses; the pages' telephony code gets them on their own. */
export interface TelephonySettings {
  server: string;
  developerPortal: string;
  allowedServers: string[];
}

/** Validates the text of a settings file; `source` names it in error messages. */
export function parseBuildSettings(text: string, source: string): BuildSettings {
  return parseSettingsFile(text, source).settings;
}

function parseSettingsFile(text: string, source: string): { settings: BuildSettings; ringCentral: TelephonySettings | null } {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (err) {
    throw new BuildSettingsError(
      `Build settings ${source} are not valid JSON: ${(err as Error).message}.`,
    );
  }
  const result = settingsSchema.safeParse(data);
  if (!result.success) {
    const problems = result.error.issues.map((issue) =>
      issue.path.length ? `${issue.path.join('.')} ${issue.message}` : `the file ${issue.message}`,
    );
    throw new BuildSettingsError(`Build settings ${source}: ${problems.join('; ')}.`);
  }
  // Only the page-side settings go into the pages; the rest of the file is the shell's.
  const { backendBaseUrl: base, backendPublicKey: key, rcGuideUrl: guide, mapTiles: tiles, ringCentral: rc } = result.data;
  return {
    settings: { backendBaseUrl: base, backendPublicKey: key, rcGuideUrl: guide, ...(tiles ? { mapTiles: tiles } : {}) },
    ringCentral: rc ?? null,
  };
}

/**
 * Which settings file the build uses: $ROZEVIZ_SETTINGS when set (relative paths
 * count from the working directory, as on a command line), else the repository's own.
 */
export function settingsFilePath(env: Record<string, string | undefined>, repoRoot: string): string {
  const chosen = env[SETTINGS_ENV]?.trim();
  if (chosen) return isAbsolute(chosen) ? chosen : resolve(process.cwd(), chosen);
  return resolve(repoRoot, DEFAULT_SETTINGS_FILE);
}

export function loadBuildSettings(
  env: Record<string, string | undefined>,
  repoRoot: string,
): { path: string; settings: BuildSettings; ringCentral: TelephonySettings | null } {
  const path = settingsFilePath(env, repoRoot);
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (err) {
    const code = (err as NodeJS.ErrnoException).code;
    const why = code === 'ENOENT' ? 'does not exist' : `cannot be read (${code ?? (err as Error).message})`;
    throw new BuildSettingsError(
      `Build settings file ${path} ${why}; set ${SETTINGS_ENV} to a settings file or restore ${DEFAULT_SETTINGS_FILE}.`,
    );
  }
  return { path, ...parseSettingsFile(text, path) };
}
