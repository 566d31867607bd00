// The update check, without sign-in (it carries nothing about the user):
//   GET ?current=V&channel=C         the page's check: {update, required, store_product_id}
//   GET ?format=desktop&current=V    the desktop updater: its manifest, or 204 for none
//   GET ?package=V                   the package of a published release
// Only a release strictly newer than the running version is ever offered.
import { asService } from '../_shared/db.js';
import { fail, failureResponse, json } from '../_shared/http.js';

export const UPDATER_FORMAT = 'desktop';
export const PLATFORM = 'linux-x86_64';

const VERSION = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z.-]+)?$/;

export function parseVersion(text) {
  const m = typeof text === 'string' ? VERSION.exec(text) : null;
  if (!m) return null;
  return { core: [m[1], m[2], m[3]].map(BigInt), pre: m[4] ? m[4].split('.') : [] };
}

/** Semantic-version precedence: <0, 0, >0. */
export function compareVersions(a, b) {
  for (let i = 0; i < 3; i++) if (a.core[i] !== b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
  if (!a.pre.length || !b.pre.length) return (a.pre.length ? 0 : 1) - (b.pre.length ? 0 : 1);
  for (let i = 0; i < Math.min(a.pre.length, b.pre.length); i++) {
    const [x, y] = [a.pre[i], b.pre[i]];
    const [xn, yn] = [/^\d+$/.test(x), /^\d+$/.test(y)];
    if (xn && yn && BigInt(x) !== BigInt(y)) return BigInt(x) < BigInt(y) ? -1 : 1;
    if (xn !== yn) return xn ? -1 : 1;
    if (!xn && x !== y) return x < y ? -1 : 1;
  }
  return Math.sign(a.pre.length - b.pre.length);
}

async function newerReleases(env, current) {
  const rows = await asService(env.db, (q) =>
    q(`select version, notes, published, store_live, required, store_product_id, package_signature, created_at
       from public.releases`),
  );
  return rows
    .map((row) => ({ ...row, parsed: parseVersion(row.version) }))
    .filter((row) => row.parsed && compareVersions(row.parsed, current) > 0)
    .sort((a, b) => compareVersions(b.parsed, a.parsed));
}

function runningVersion(params) {
  const current = parseVersion(params.get('current'));
  if (!current) throw fail(400, 'The running version must be a version such as 1.2.3.');
  return current;
}

async function pageCheck(env, params) {
  const current = runningVersion(params);
  const channel = params.get('channel') ?? 'direct';
  const none = { update: null, required: false, store_product_id: null };
  if (channel !== 'direct' && channel !== 'store') return none;
  const offered = (await newerReleases(env, current)).filter((r) => (channel === 'store' ? r.store_live : r.published));
  if (!offered.length) return none;
  const [latest] = offered;
  return {
    update: { version: latest.version, notes: latest.notes },
    // Any newer required release makes the running one unusable.
    required: offered.some((r) => r.required),
    store_product_id: channel === 'store' ? latest.store_product_id : null,
  };
}

async function updaterManifest(env, params, origin) {
  const current = runningVersion(params);
  const [latest] = (await newerReleases(env, current)).filter((r) => r.published);
  if (!latest) return new Response(null, { status: 204 });
  return json(200, {
    version: latest.version,
    notes: latest.notes,
    pub_date: new Date(latest.created_at).toISOString(),
    platforms: {
      [PLATFORM]: {
        url: `${origin}/functions/v1/app-update?package=${encodeURIComponent(latest.version)}`,
        signature: latest.package_signature,
      },
    },
  });
}

async function servePackage(env, version) {
  if (!parseVersion(version)) throw fail(400, 'The package must be named by its version.');
  const [row] = await asService(env.db, (q) =>
    q('select package_object from public.releases where version = $1 and published', [version]),
  );
  if (!row) throw fail(404, 'No such release.');
  const { body, size } = await env.adapters.releasePackage(row.package_object);
  const headers = { 'Content-Type': 'application/gzip', 'Cache-Control': 'no-store' };
  // Without a known size the answer is streamed in chunks and announces none.
  if (Number.isSafeInteger(size) && size >= 0) headers['Content-Length'] = String(size);
  return new Response(body, { status: 200, headers });
}

export default async function handler(request, env) {
  try {
    if (request.method !== 'GET') throw fail(405, 'Use GET.');
    const params = new URL(request.url).searchParams;
    if (params.has('package')) return await servePackage(env, params.get('package'));
    if (params.has('format')) {
      if (params.get('format') !== UPDATER_FORMAT) throw fail(400, `Unknown update format; this server speaks "${UPDATER_FORMAT}".`);
      // The package links name the address configured for clients, never one taken from the
      // request: its Host header is the caller's to choose, and a shared cache would hand a
      // forged link to everyone.
      if (!env.publicUrl) throw fail(503, 'Updates are not available: the server does not know its public address (PUBLIC_URL).');
      return await updaterManifest(env, params, env.publicUrl.replace(/\/+$/, ''));
    }
    return json(200, await pageCheck(env, params), { 'Cache-Control': 'no-store' });
  } catch (err) {
    return failureResponse(err, env);
  }
}
