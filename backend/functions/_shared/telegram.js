// The Telegram link of an account: start payloads for the bot link, and linking the chat
// when its owner presses Start. A payload is random, kept only as its digest, bound to
// the account that asked, used once, and good for START_PAYLOAD_MINUTES.
import { asService } from './db.js';

export const START_PAYLOAD_MINUTES = 15;

const encoder = new TextEncoder();

async function digest(text) {
  const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', encoder.encode(text)));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function randomPayload() {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** A new start payload for the user; earlier unused ones of the user stop working. */
export async function issueStartPayload(db, userId) {
  const payload = randomPayload();
  await asService(db, async (q) => {
    await q('delete from app.telegram_start_tokens where user_id = $1 or expires_at < now()', [userId]);
    await q(
      `insert into app.telegram_start_tokens (token_digest, user_id, expires_at)
       values ($1, $2, now() + make_interval(mins => $3))`,
      [await digest(payload), userId, START_PAYLOAD_MINUTES],
    );
  });
  return payload;
}

/**
 * Links the chat to the account the payload was issued to. Answers {linked: true, userId}
 * or {linked: false} for a payload that is unknown, used or expired.
 */
export async function linkChat(db, { payload, chatId, username }) {
  if (typeof payload !== 'string' || !/^[A-Za-z0-9_-]{1,64}$/.test(payload)) return { linked: false };
  if (!Number.isSafeInteger(chatId)) return { linked: false };
  const name = typeof username === 'string' && /^[A-Za-z0-9_]{1,64}$/.test(username) ? username : null;
  const key = await digest(payload);
  return asService(db, async (q) => {
    const [token] = await q(
      `update app.telegram_start_tokens set used_at = now()
       where token_digest = $1 and used_at is null and expires_at > now() returning user_id`,
      [key],
    );
    if (!token) {
      // The same Start again from the chat it already linked (a redelivered update, a second
      // press): still linked, nothing changes.
      const [again] = await q(
        `select t.user_id from app.telegram_start_tokens t
         join app.telegram_links l on l.user_id = t.user_id and l.chat_id = $2
         where t.token_digest = $1 and t.used_at is not null`,
        [key, chatId],
      );
      return again ? { linked: true, userId: again.user_id } : { linked: false };
    }
    await q(
      `insert into app.telegram_links (user_id, chat_id, username) values ($1, $2, $3)
       on conflict (user_id) do update set chat_id = excluded.chat_id, username = excluded.username, linked_at = now()`,
      [token.user_id, chatId, name],
    );
    return { linked: true, userId: token.user_id };
  });
}
