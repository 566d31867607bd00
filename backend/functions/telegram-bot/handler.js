// The bot's webhook: the messenger posts each update here. Only requests that carry the
// webhook's secret (set when the webhook was registered) are read. "/start PAYLOAD" links
// the chat to the account that asked for that bot link; the chat is told how it went.
import { fail, failureResponse, json, readBody } from '../_shared/http.js';
import { linkChat } from '../_shared/telegram.js';

const SECRET_HEADER = 'x-telegram-bot-api-secret-token';

function sameText(a, b) {
  const x = new TextEncoder().encode(a);
  const y = new TextEncoder().encode(b);
  let diff = x.length ^ y.length;
  for (let i = 0; i < Math.max(x.length, y.length); i++) diff |= (x[i] ?? 0) ^ (y[i] ?? 0);
  return diff === 0;
}

export const LINKED_TEXT = 'Connected. Finished loads from RozevIZ will arrive here, ready to forward to your driver.';
export const STALE_TEXT = 'This link has expired or was already used. Press Connect Telegram in RozevIZ to get a new one.';

export default async function handler(request, env) {
  try {
    if (request.method !== 'POST') throw fail(405, 'Use POST.');
    const messenger = env.adapters.messenger();
    if (!messenger.webhookSecret || !sameText(request.headers.get(SECRET_HEADER) ?? '', messenger.webhookSecret)) {
      throw fail(401, 'Not the messenger.');
    }
    const update = await readBody(request);
    const message = update.message;
    const chatId = message?.chat?.id;
    const match = typeof message?.text === 'string' ? /^\/start(?:@\w+)?\s+(\S+)\s*$/.exec(message.text) : null;
    // Anything else (other messages, a bare /start) is acknowledged and left alone.
    if (!match || !Number.isSafeInteger(chatId)) return json(200, { ok: true });
    const { linked } = await linkChat(env.db, { payload: match[1], chatId, username: message.from?.username });
    // The link is made whether or not the reply arrives: a failed reply must not make the
    // messenger deliver the update again.
    try {
      await messenger.send({ chatId, text: linked ? LINKED_TEXT : STALE_TEXT });
    } catch (err) {
      env.log?.(`telegram-bot: the reply was not delivered: ${err?.message ?? err}`);
    }
    return json(200, { ok: true, linked });
  } catch (err) {
    return failureResponse(err, env);
  }
}
