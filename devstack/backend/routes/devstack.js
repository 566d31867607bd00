// Test hooks of the stand-in, under /devstack/v1. They exist only here, never in the
// hosted backend: the outbox of e-mail codes (the stand-in sends no mail), a switch that
// scripts what the session-status procedure reports for an account, an account's loads
// (read, or filled with the sample history), and what the functions were asked. They read other people's data, so each request must
// carry this run's hook secret (X-Devstack-Secret); the answers carry no CORS headers, so
// no web page can read them.
import { stat } from 'node:fs/promises';
import { HttpError, readJsonBody, requireHookSecret, sendJson } from '../../lib/http.js';
import { endSessions, findUserByEmail, normalizeEmail } from '../accounts.js';
import { seedHistory, seedTeam } from '../seed.js';
import { FUNCTIONS } from '../../../backend/functions/index.js';

function checkSecret(ctx) {
  requireHookSecret(ctx.req, ctx.config.hookSecret);
}

function codes(ctx) {
  const email = normalizeEmail(ctx.query.email);
  if (!email) throw new HttpError(400, 'Give the address: /devstack/v1/codes?email=…');
  const sent = ctx.outbox
    .filter((mail) => mail.email === email)
    .reverse()
    .map(({ type, code, sent_at }) => ({ type, code, sent_at }));
  sendJson(ctx.res, 200, { email, codes: sent });
}

async function sessionStatus(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const { status } = body;
  if (!['active', 'replaced', 'ended'].includes(status)) throw new HttpError(400, 'status must be "active", "replaced" or "ended"');
  const email = await ctx.db.transaction(async (q) => {
    const user = await findUserByEmail(q, body.email);
    if (!user) throw new HttpError(404, 'No account with that address');
    if (status === 'ended') await endSessions(q, { userId: user.id });
    else if (status === 'replaced') {
      await q(
        `insert into app.replaced_sessions (session_id) select id from auth.sessions where user_id = $1
         on conflict do nothing`,
        [user.id],
      );
    } else {
      await q('delete from app.replaced_sessions where session_id in (select id from auth.sessions where user_id = $1)', [user.id]);
    }
    return user.email;
  });
  sendJson(ctx.res, 200, { email, status });
}

/** Every load of an account, newest first, as the client would read it. */
async function loads(ctx) {
  const [row] = await ctx.db.query(
    `select u.email, coalesce((select json_agg(l order by l.created_at desc) from public.loads l where l.user_id = u.id), '[]')::text as loads
     from auth.users u where u.email = $1`,
    [normalizeEmail(ctx.query.email)],
  );
  if (!row) throw new HttpError(404, 'No account with that address');
  sendJson(ctx.res, 200, { email: row.email, loads: JSON.parse(row.loads) });
}

/** Gives an account the development account's sample history ({email, count?}). */
async function history(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const { count } = body;
  if (count !== undefined && !(Number.isInteger(count) && count >= 0 && count <= 5000)) {
    throw new HttpError(400, 'count must be a whole number from 0 to 5000');
  }
  const user = await findUserByEmail(ctx.db.query, body.email);
  if (!user) throw new HttpError(404, 'No account with that address');
  sendJson(ctx.res, 200, { email: user.email, seeded: await seedHistory(ctx.db.query, user, { count }) });
}

/**
 * Makes an account the owner of an organisation with `dispatchers` logins (password
 * `password`) sharing `loads` loads of the sample history between them ({email,
 * dispatchers, loads, password}); for benchmarks and trying the console by hand.
 */
async function team(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const { dispatchers = 2, loads = 60, password = 'dispatch123' } = body;
  if (!(Number.isInteger(dispatchers) && dispatchers >= 0 && dispatchers <= 100)) {
    throw new HttpError(400, 'dispatchers must be a whole number from 0 to 100');
  }
  if (!(Number.isInteger(loads) && loads >= 0 && loads <= 50_000)) throw new HttpError(400, 'loads must be a whole number from 0 to 50000');
  if (typeof password !== 'string' || password.length < 6) throw new HttpError(400, 'password must be at least 6 characters');
  const owner = await findUserByEmail(ctx.db.query, body.email);
  if (!owner) throw new HttpError(404, 'No account with that address');
  const local = owner.email.split('@')[0];
  const list = Array.from({ length: dispatchers }, (_, i) => ({
    email: `${local}-dispatcher-${i + 1}@example.test`,
    count: Math.floor(loads / dispatchers) + (i < loads % dispatchers ? 1 : 0),
    offset: i * 7,
  }));
  const made = await ctx.db.transaction((q) => seedTeam(q, owner, { name: `${local} team`, dispatchers: list, password }));
  sendJson(ctx.res, 200, { email: owner.email, ...made, dispatchers: list.map((d) => d.email) });
}

/** What the functions were asked: extract, score-call and deepgram-token requests. */
function functionLog(ctx) {
  sendJson(ctx.res, 200, { extract: ctx.extractRequests, score: ctx.scoreRequests, captures: ctx.captures });
}

/**
 * Publishes a release as the back office would: {version, notes, published, store_live,
 * required, store_product_id, signature, package_file (a package on this machine),
 * sized (false: served without Content-Length)}. The same version again replaces it.
 */
async function addRelease(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const object = body.package_file ? `${String(body.version).replace(/[^0-9A-Za-z.-]/g, '_')}.tar.gz` : null;
  if (object) {
    const info = await stat(String(body.package_file)).catch(() => null);
    if (!info?.isFile()) throw new HttpError(400, 'package_file must name a file on this machine');
    ctx.releasePackages.set(object, { file: String(body.package_file), sized: body.sized !== false });
  }
  await ctx.db.transaction(async (q) => {
    await q('delete from public.releases where version = $1', [body.version]);
    await q(
      `insert into public.releases (version, notes, published, store_live, required, store_product_id, package_object, package_signature)
       values ($1, $2, $3, $4, $5, $6, $7, $8)`,
      [body.version, body.notes ?? '', body.published === true, body.store_live === true, body.required === true,
        body.store_product_id ?? null, object, body.signature ?? null],
    );
  }).catch((err) => {
    throw new HttpError(400, `The release was refused: ${err.message}`);
  });
  sendJson(ctx.res, 200, { version: body.version });
}

async function clearReleases(ctx) {
  await ctx.db.query('delete from public.releases');
  ctx.releasePackages.clear();
  sendJson(ctx.res, 200, {});
}

/**
 * Plays the bot when a chat presses Start: {url} (a bot link the app opened) or {email}
 * (the newest bot link handed out to that account), with optional {chat_id, username}.
 * The update goes through the bot's real webhook, with the webhook's secret.
 */
async function telegramStart(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  let url = typeof body.url === 'string' ? body.url : null;
  if (!url && body.email !== undefined) {
    const user = await findUserByEmail(ctx.db.query, body.email);
    if (!user) throw new HttpError(404, 'No account with that address');
    url = ctx.telegram.links.filter((link) => link.user_id === user.id).at(-1)?.url ?? null;
    if (!url) throw new HttpError(404, 'That account has not asked for a bot link yet (Settings → Telegram → Connect Telegram).');
  }
  const payload = url?.split('?start=')[1];
  if (!payload) throw new HttpError(400, 'Give the bot link as url, or the account as email');
  const chatId = body.chat_id ?? 424242;
  if (!Number.isSafeInteger(chatId)) throw new HttpError(400, 'chat_id must be a whole number');
  const update = { message: { chat: { id: chatId }, from: { username: body.username ?? 'local_dispatcher' }, text: `/start ${payload}` } };
  const response = await FUNCTIONS['telegram-bot'](
    new Request('http://localhost/functions/v1/telegram-bot', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Telegram-Bot-Api-Secret-Token': ctx.telegram.webhookSecret },
      body: JSON.stringify(update),
    }),
    { db: ctx.db, adapters: ctx.adapters, log: (line) => console.error(`backend: ${line}`) },
  );
  sendJson(ctx.res, response.status, { chat_id: chatId, ...(await response.json()) });
}

/** What the local bot sent, oldest first; ?chat_id= keeps one chat's. */
function telegramSent(ctx) {
  const chat = ctx.query.chat_id === undefined ? null : Number(ctx.query.chat_id);
  sendJson(ctx.res, 200, { messages: ctx.telegram.sent.filter((m) => chat === null || m.chat_id === chat) });
}

/** {chat_id, blocked}: the chat blocks the bot (or unblocks it), so sends to it fail. */
async function telegramBlock(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  if (!Number.isSafeInteger(body.chat_id)) throw new HttpError(400, 'chat_id must be a whole number');
  if (body.blocked === false) ctx.telegram.blocked.delete(body.chat_id);
  else ctx.telegram.blocked.add(body.chat_id);
  sendJson(ctx.res, 200, { chat_id: body.chat_id, blocked: body.blocked !== false });
}

/** Makes an account a founding staff member ({email}), as the makers do on a new server. */
async function addStaff(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const user = await findUserByEmail(ctx.db.query, body.email);
  if (!user) throw new HttpError(404, 'No account with that address');
  await ctx.db.query('insert into app.staff_members (user_id) values ($1) on conflict (user_id) do nothing', [user.id]);
  sendJson(ctx.res, 200, { email: user.email, staff: true });
}

const guarded = (handler) => (ctx) => {
  checkSecret(ctx);
  return handler(ctx);
};

export const routes = [
  { method: 'GET', path: '/devstack/v1/loads', handler: guarded(loads) },
  { method: 'GET', path: '/devstack/v1/functions', handler: guarded(functionLog) },
  { method: 'GET', path: '/devstack/v1/codes', handler: guarded(codes) },
  { method: 'POST', path: '/devstack/v1/session-status', handler: guarded(sessionStatus) },
  { method: 'POST', path: '/devstack/v1/releases', handler: guarded(addRelease) },
  { method: 'DELETE', path: '/devstack/v1/releases', handler: guarded(clearReleases) },
  { method: 'POST', path: '/devstack/v1/seed-history', handler: guarded(history) },
  { method: 'POST', path: '/devstack/v1/telegram/start', handler: guarded(telegramStart) },
  { method: 'GET', path: '/devstack/v1/telegram/sent', handler: guarded(telegramSent) },
  { method: 'POST', path: '/devstack/v1/telegram/block', handler: guarded(telegramBlock) },
  { method: 'POST', path: '/devstack/v1/staff', handler: guarded(addStaff) },
  { method: 'POST', path: '/devstack/v1/seed-team', handler: guarded(team) },
];
