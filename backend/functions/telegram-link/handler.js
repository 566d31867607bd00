// The dispatcher's Telegram link: its state, a bot link to connect a chat, unlinking, and
// sending one of the caller's own loads to the linked chat as the driver message.
import { asCaller, asService } from '../_shared/db.js';
import { buildDriverMessage, driverMessageCopyText } from '../_shared/driverMessage.js';
import { fail, serve } from '../_shared/http.js';
import { issueStartPayload } from '../_shared/telegram.js';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

async function linkOf(db, userId) {
  const [link] = await asService(db, (q) => q('select chat_id, username from app.telegram_links where user_id = $1', [userId]));
  return link ?? null;
}

const ACTIONS = {
  async status({ env, userId }) {
    const link = await linkOf(env.db, userId);
    return link ? { connected: true, ...(link.username ? { username: link.username } : {}) } : { connected: false };
  },

  async connect({ env, userId }) {
    const messenger = env.adapters.messenger();
    const payload = await issueStartPayload(env.db, userId);
    return { url: messenger.startLink({ userId, payload }) };
  },

  async disconnect({ env, userId }) {
    await asService(env.db, (q) => q('delete from app.telegram_links where user_id = $1', [userId]));
    return { connected: false };
  },

  async send_load({ env, caller, userId, body }) {
    if (typeof body.load_id !== 'string' || !UUID.test(body.load_id)) throw fail(400, 'load_id must be an id.');
    // Only the caller's own load: an organisation's admins may read their members' loads,
    // but never send them to their own chat.
    const [load] = await asCaller(env.db, caller, (q) =>
      q('select * from public.loads where id = $1 and user_id = auth.uid()', [body.load_id]),
    );
    if (!load) throw fail(404, 'No such load.');
    const link = await linkOf(env.db, userId);
    if (!link) return { sent: false, disconnected: true };
    const text = driverMessageCopyText(buildDriverMessage(load));
    const { reachable } = await env.adapters.messenger().send({ chatId: Number(link.chat_id), text });
    if (!reachable) {
      // The chat blocked the bot or is gone: the link no longer works.
      await asService(env.db, (q) => q('delete from app.telegram_links where user_id = $1 and chat_id = $2', [userId, link.chat_id]));
      return { sent: false, disconnected: true };
    }
    return { sent: true, disconnected: false };
  },
};

export default serve(async (ctx) => {
  const { action } = ctx.body;
  if (typeof action !== 'string' || !Object.hasOwn(ACTIONS, action)) throw fail(400, 'Unknown Telegram action.');
  return ACTIONS[action](ctx);
});
