// @vitest-environment node
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { BuildSettingsError, loadBuildSettings, parseBuildSettings } from './loadSettings';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const KEY = 'some-public-key';
const GUIDE = 'https://example.com/help/ringcentral';

function parse(value: unknown) {
  return parseBuildSettings(JSON.stringify(value), 'test.json');
}

describe('parseBuildSettings', () => {
  it.each([
    ['https://api.example.com', 'https://api.example.com'],
    ['https://api.example.com/', 'https://api.example.com'],
    ['https://api.example.com//', 'https://api.example.com'],
    ['https://example.com/backend/', 'https://example.com/backend'],
    ['http://127.0.0.1:54321/', 'http://127.0.0.1:54321'],
    ['http://localhost:54321', 'http://localhost:54321'],
  ])('accepts %s as %s', (given, expected) => {
    expect(parse({ backendBaseUrl: given, backendPublicKey: KEY, rcGuideUrl: GUIDE })).toEqual({
      backendBaseUrl: expected,
      backendPublicKey: KEY,
      rcGuideUrl: GUIDE,
    });
  });

  it('keeps only the page settings, ignoring the shell-only parts', () => {
    const settings = parse({
      backendBaseUrl: 'https://api.example.com',
      backendPublicKey: KEY,
      rcGuideUrl: GUIDE,
      updater: { format: 'desktop', installMode: 'passive', pubkey: '' },
    });
    expect(Object.keys(settings).sort()).toEqual(['backendBaseUrl', 'backendPublicKey', 'rcGuideUrl']);
  });

  it.each([
    'https://example.com/help/ringcentral#jwt',
    'https://example.com/help?topic=ringcentral/',
    'http://127.0.0.1:8080/guide',
  ])('keeps the guide address %s exactly as written', (guide) => {
    expect(parse({ backendBaseUrl: 'https://api.example.com', backendPublicKey: KEY, rcGuideUrl: guide }).rcGuideUrl).toBe(guide);
  });

  it.each([
    ['no backendBaseUrl', { backendPublicKey: KEY, rcGuideUrl: GUIDE }, /test\.json: backendBaseUrl is missing; it must be the backend's base address/],
    ['a number as address', { backendBaseUrl: 42, backendPublicKey: KEY, rcGuideUrl: GUIDE }, /backendBaseUrl must be a text/],
    ['a relative address', { backendBaseUrl: 'api.example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /backendBaseUrl is not an absolute address: "api\.example\.com"/],
    ['plain http to a remote host', { backendBaseUrl: 'http://api.example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /backendBaseUrl must use https \(plain http is accepted only for a loopback address\)/],
    ['another scheme', { backendBaseUrl: 'ftp://example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /backendBaseUrl must be an https address/],
    ['a query', { backendBaseUrl: 'https://example.com/?x=1', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /must not carry a query or a fragment/],
    ['an empty query mark', { backendBaseUrl: 'https://example.com?', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /must not carry a query or a fragment/],
    ['spaces around the address', { backendBaseUrl: ' https://example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /backendBaseUrl must not contain white space/],
    ['credentials', { backendBaseUrl: 'https://u:p@example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE }, /must not carry a user name or password/],
    ['no public key', { backendBaseUrl: 'https://example.com', rcGuideUrl: GUIDE }, /backendPublicKey is missing/],
    ['an empty public key', { backendBaseUrl: 'https://example.com', backendPublicKey: '', rcGuideUrl: GUIDE }, /backendPublicKey is empty/],
    ['a public key with a line break', { backendBaseUrl: 'https://example.com', backendPublicKey: 'a\nb', rcGuideUrl: GUIDE }, /backendPublicKey must not contain white space/],
    ['no guide address', { backendBaseUrl: 'https://example.com', backendPublicKey: KEY }, /rcGuideUrl is missing; it must be the address of the RingCentral setup guide/],
    ['a plain http guide address', { backendBaseUrl: 'https://example.com', backendPublicKey: KEY, rcGuideUrl: 'http://example.com/guide' }, /rcGuideUrl must use https/],
    ['a relative guide address', { backendBaseUrl: 'https://example.com', backendPublicKey: KEY, rcGuideUrl: '/help' }, /rcGuideUrl is not an absolute address/],
    ['an array instead of an object', [], /test\.json: the file must hold a JSON object/],
  ])('refuses %s with a sentence', (_case, value, message) => {
    expect(() => parse(value)).toThrow(BuildSettingsError);
    expect(() => parse(value)).toThrow(message);
  });

  it('names every problem at once', () => {
    expect(() => parse({})).toThrow(/backendBaseUrl is missing.*; backendPublicKey is missing.*; rcGuideUrl is missing/);
  });

  it('reports text that is not JSON', () => {
    expect(() => parseBuildSettings('{"backendBaseUrl": ', 'broken.json')).toThrow(
      /^Build settings broken\.json are not valid JSON: /,
    );
  });
});

describe('loadBuildSettings', () => {
  const dir = mkdtempSync(join(tmpdir(), 'rozeviz-settings-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('reads the file named by ROZEVIZ_SETTINGS before the repository default', () => {
    const file = join(dir, 'other.json');
    writeFileSync(file, JSON.stringify({ backendBaseUrl: 'https://other.example.com/', backendPublicKey: KEY, rcGuideUrl: GUIDE }));
    const loaded = loadBuildSettings({ ROZEVIZ_SETTINGS: file }, repoRoot);
    expect(loaded.path).toBe(file);
    expect(loaded.settings.backendBaseUrl).toBe('https://other.example.com');
  });

  it('uses config/settings.json when the variable is unset or empty', () => {
    for (const env of [{}, { ROZEVIZ_SETTINGS: '' }]) {
      expect(loadBuildSettings(env, repoRoot).path).toBe(resolve(repoRoot, 'config/settings.json'));
    }
  });

  it('says which file is missing and how to point at another', () => {
    const file = join(dir, 'absent.json');
    expect(() => loadBuildSettings({ ROZEVIZ_SETTINGS: file }, repoRoot)).toThrow(
      `Build settings file ${file} does not exist; set ROZEVIZ_SETTINGS to a settings file or restore config/settings.json.`,
    );
  });

  it.each(['config/settings.json', 'config/devstack.json'])('accepts the committed %s', (file) => {
    expect(() => loadBuildSettings({ ROZEVIZ_SETTINGS: resolve(repoRoot, file) }, repoRoot)).not.toThrow();
  });

  // Every profile links the same guide page: the telephony guide's fixed path on the
  // product website, which is also where the release's links point.
  it.each(readdirSync(resolve(repoRoot, 'config')).filter((name) => name.endsWith('.json')))(
    'config/%s links the RingCentral guide page of the product website',
    (name) => {
      const guide = new URL(loadBuildSettings({ ROZEVIZ_SETTINGS: resolve(repoRoot, 'config', name) }, repoRoot).settings.rcGuideUrl);
      expect([guide.protocol, guide.host, guide.pathname, guide.search, guide.hash]).toEqual([
        'https:',
        'rozeviz.app',
        '/varok/guides/ringcentral',
        '',
        '',
      ]);
    },
  );
});

describe('map tiles', () => {
  const base = { backendBaseUrl: 'https://api.example.com', backendPublicKey: KEY, rcGuideUrl: GUIDE };

  it('takes the tile service address and key, loopback http for the local stand-in', () => {
    expect(parse({ ...base, mapTiles: { baseUrl: 'https://tiles.example.com/', key: 'abcDEF1234567890abcd' } }).mapTiles).toEqual({
      baseUrl: 'https://tiles.example.com',
      key: 'abcDEF1234567890abcd',
    });
    expect(parse({ ...base, mapTiles: { baseUrl: 'http://127.0.0.1:54340', key: 'devstackTileKey00001' } }).mapTiles?.baseUrl).toBe(
      'http://127.0.0.1:54340',
    );
  });

  it.each([
    [{ baseUrl: 'http://tiles.example.com', key: 'abcDEF1234567890abcd' }, /mapTiles.baseUrl must use https/],
    [{ baseUrl: 'https://tiles.example.com', key: 'short' }, /mapTiles.key must be the tile service's key/],
    [{ baseUrl: 'https://tiles.example.com', key: 'abcDEF1234567890abc!' }, /mapTiles.key must be/],
  ])('refuses %j', (mapTiles, message) => {
    expect(() => parse({ ...base, mapTiles })).toThrow(message);
  });

  it('the repository settings files carry tiles', () => {
    for (const file of ['config/devstack.json', 'config/settings.json']) {
      expect(loadBuildSettings({ ROZEVIZ_SETTINGS: resolve(repoRoot, file) }, repoRoot).settings.mapTiles?.key).toMatch(/^[A-Za-z0-9]{20}$/);
    }
  });
});

describe('the telephony servers', () => {
  it('the release allows only https platform servers; the local profile adds the loopback stand-in', () => {
    const release = loadBuildSettings({ ROZEVIZ_SETTINGS: resolve(repoRoot, 'config/settings.json') }, repoRoot).ringCentral;
    expect(release?.allowedServers.every((s) => s.startsWith('https://'))).toBe(true);
    const local = loadBuildSettings({ ROZEVIZ_SETTINGS: resolve(repoRoot, 'config/devstack.json') }, repoRoot).ringCentral;
    expect(local?.allowedServers).toContain('http://127.0.0.1:54350');
  });

  it('refuses a plain-http server that is not on this computer', () => {
    const text = JSON.stringify({
      backendBaseUrl: 'https://api.example.com',
      backendPublicKey: 'k',
      rcGuideUrl: 'https://example.com/guide',
      ringCentral: { server: 'https://p.example.com', developerPortal: 'https://d.example.com', allowedServers: ['http://p.example.com'] },
    });
    expect(() => parseBuildSettings(text, 'test.json')).toThrow(/ringCentral.allowedServers.0 must use https/);
  });
});
