// The backend stand-in: one HTTP server that follows the hosted backend's URL layout
// (/auth/v1, /rest/v1, /rest/v1/rpc, /functions/v1, /storage/v1) over the backend of
// backend/ (its migrations in PGlite, its function handlers). Each concern lives in a
// module under routes/ and is registered from routes/index.js.
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import FindMyWay from 'find-my-way';
import { HttpError, answerPreflight, logRequest, newHookSecret, sendJson, setCorsHeadersFor } from '../lib/http.js';
import { localAdapters } from './adapters.js';
import { openDatabase } from './db.js';
import { routeModules } from './routes/index.js';
import { loadSchema } from './schema.js';

/** The stand-in's public client key and token secret; development values only. */
export const DEFAULT_CONFIG = Object.freeze({
  anonKey: 'devstack-anon-key',
  jwtSecret: 'devstack-jwt-secret-not-for-production',
  accessTokenTtl: 3600,
  // The pages' own origin: the only one that gets CORS answers.
  corsOrigins: Object.freeze(['rozeviz://app']),
});

export { newHookSecret } from '../lib/http.js';

/**
 * @param {object} [options]
 * @param {object} [options.db] the database (see db.js); a fresh in-memory one by default
 * @param {string} [options.storageDir] the folder that holds the public storage buckets
 * @param {Partial<typeof DEFAULT_CONFIG> & {hookSecret?: string}} [options.config]
 */
export async function createBackend({ db, storageDir, config } = {}) {
  const database = db ?? (await openDatabase());
  const context = {
    db: database,
    schema: await loadSchema(database),
    storageDir: storageDir ?? fileURLToPath(new URL('./storage/', import.meta.url)),
    config: { ...DEFAULT_CONFIG, hookSecret: newHookSecret(), ...config },
    // The e-mail codes the stand-in "sent", readable through /devstack/v1/codes.
    outbox: [],
    // What the functions were asked, readable through /devstack/v1.
    extractRequests: [],
    scoreRequests: [],
    captures: [],
    // Release packages published through /devstack/v1/releases: object name → {file, sized}.
    releasePackages: new Map(),
    // The local Telegram bot (see adapters.js), read and steered through /devstack/v1/telegram.
    telegram: { webhookSecret: newHookSecret(), links: [], sent: [], blocked: new Set() },
  };
  context.adapters = localAdapters(context);

  const router = FindMyWay({
    ignoreTrailingSlash: true,
    defaultRoute: (req, res) => sendJson(res, 404, { message: 'Not found' }),
  });
  for (const module of routeModules) {
    for (const route of module.routes) {
      router.on(route.method, route.path, (req, res, params, _store, query) =>
        handle(route, { req, res, params, query, ...context }),
      );
    }
  }

  const server = http.createServer((req, res) => {
    logRequest('backend', req, res);
    // The test hooks answer no web page at all; everything else only the pages' origin.
    if (!(req.url ?? '').startsWith('/devstack/')) setCorsHeadersFor(req, res, context.config.corsOrigins);
    if (answerPreflight(req, res)) return;
    router.lookup(req, res);
  });
  server.context = context;
  server.on('close', () => {
    if (!db) database.close().catch(() => {});
  });
  return server;
}

async function handle(route, ctx) {
  try {
    await route.handler(ctx);
  } catch (err) {
    if (ctx.res.headersSent) {
      ctx.res.destroy(err);
    } else if (err instanceof HttpError) {
      if (err.closeConnection) ctx.res.setHeader('Connection', 'close');
      sendJson(ctx.res, err.status, err.body ?? { message: err.message });
    } else {
      console.error(`backend: ${route.method} ${route.path} failed:`, err);
      sendJson(ctx.res, 500, { message: `Internal error: ${err.message}` });
    }
  }
}
