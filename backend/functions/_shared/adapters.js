// Outside services the server functions use, behind small adapters chosen from the
// function's environment: the speech vendor's token grant, and a language model for
// extraction and call scoring. Without configuration an adapter refuses with a sentence
// and never calls out. The local stack passes its own deterministic adapters instead.
import { FunctionError } from './http.js';

export const LOAD_FIELDS = Object.freeze([
  'driver_location', 'pickup_location', 'pickup_datetime', 'pickup_type', 'pickup_window',
  'delivery_location', 'delivery_datetime', 'delivery_type', 'delivery_window', 'stops',
  'commodity', 'equipment_type', 'trailer_instructions', 'rate', 'miles', 'deadhead_miles',
  'weight', 'additional_notes',
]);

const notConfigured = (what) => () => {
  throw new FunctionError(503, `${what} is not set up on this server yet.`);
};

/** A chat-completions call that answers one JSON object. */
async function askModel({ fetch, url, key, model }, system, user) {
  const res = await fetch(url, {
    method: 'POST',
    headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model,
      temperature: 0,
      response_format: { type: 'json_object' },
      messages: [
        { role: 'system', content: system },
        { role: 'user', content: user },
      ],
    }),
  });
  if (!res.ok) throw new FunctionError(502, 'The language model did not answer. Please try again.');
  const answer = await res.json();
  try {
    return JSON.parse(answer.choices[0].message.content);
  } catch {
    throw new FunctionError(502, 'The language model gave an answer we could not read. Please try again.');
  }
}

const EXTRACT_PROMPT =
  'You read a phone call between a truck dispatcher and a freight broker and fill in the load. ' +
  `Answer one JSON object {"data": {${LOAD_FIELDS.map((f) => `"${f}": text`).join(', ')}}, ` +
  '"confidence": {field: number from 0 to 1 for each filled field}}. Leave a field empty when the call does not state it.';

const SCORE_PROMPT =
  'You grade a freight dispatcher\'s side of a phone call with a broker. Answer one JSON object ' +
  '{"call_score": 0-100 or null when the call is too short to judge, "call_checks": {check name: true/false}, ' +
  '"loss_reason": a short snake_case reason when the outcome is "lost", else null, "loss_reason_quote": the words that show it, or null}.';

/** Keeps only the record's fields, as text, and confidences from 0 to 1. */
export function cleanExtraction(answer) {
  const data = Object.fromEntries(LOAD_FIELDS.map((field) => [field, typeof answer?.data?.[field] === 'string' ? answer.data[field].trim() : '']));
  const confidence = {};
  for (const field of LOAD_FIELDS) {
    const value = answer?.confidence?.[field];
    if (data[field] && typeof value === 'number' && value >= 0 && value <= 1) confidence[field] = value;
  }
  return { data, confidence };
}

/** The platform's auth admin API: logins made confirmed, passwords set, for member-accounts. */
function authAdminFromEnv(get, fetch) {
  const base = get('AUTH_URL')?.replace(/\/+$/, '');
  const key = get('SERVICE_ROLE_KEY');
  if (!base || !key) {
    const refuse = notConfigured('Team accounts');
    return { createUser: refuse, setPassword: refuse };
  }
  const call = async (method, path, body) => {
    const res = await fetch(`${base}/auth/v1/admin/users${path}`, {
      method,
      headers: { Authorization: `Bearer ${key}`, apikey: key, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    const answer = await res.json().catch(() => null);
    if (res.status === 422 || res.status === 400) {
      throw new FunctionError(400, typeof answer?.msg === 'string' ? answer.msg : 'The account could not be made with those details.');
    }
    if (!res.ok || typeof answer?.id !== 'string') throw new FunctionError(502, 'The sign-in service did not answer. Please try again.');
    return { id: answer.id };
  };
  return {
    createUser: ({ email, password }) => call('POST', '', { email, password, email_confirm: true }),
    setPassword: (userId, password) => call('PUT', `/${encodeURIComponent(userId)}`, { password }),
  };
}

/**
 * The adapters of a hosted function, from its environment (`get(name)` answers a
 * variable or undefined):
 *   SPEECH_API_KEY, SPEECH_TOKEN_URL        the speech vendor's key and token-grant address
 *   MODEL_API_URL, MODEL_API_KEY, MODEL_NAME  a chat-completions endpoint for extraction and scoring
 *   TELEGRAM_BOT_TOKEN, TELEGRAM_BOT_NAME, TELEGRAM_WEBHOOK_SECRET  the bot that sends finished loads
 *   AUTH_URL, SERVICE_ROLE_KEY              the platform's auth service and the key of its admin API
 */
export function adaptersFromEnv(get, { fetch = globalThis.fetch } = {}) {
  const speechKey = get('SPEECH_API_KEY');
  const speechUrl = get('SPEECH_TOKEN_URL');
  const model = { fetch, url: get('MODEL_API_URL'), key: get('MODEL_API_KEY'), model: get('MODEL_NAME') };
  const modelReady = Boolean(model.url && model.key && model.model);
  return {
    speechToken:
      speechKey && speechUrl
        ? async () => {
            const res = await fetch(speechUrl, {
              method: 'POST',
              headers: { Authorization: `Token ${speechKey}`, 'Content-Type': 'application/json' },
              body: JSON.stringify({ ttl_seconds: 600 }),
            });
            const answer = res.ok ? await res.json().catch(() => null) : null;
            if (typeof answer?.access_token !== 'string') {
              throw new FunctionError(502, 'The speech service did not grant a token. Please try again.');
            }
            return { access_token: answer.access_token, expires_in: answer.expires_in ?? 600 };
          }
        : notConfigured('Live transcription'),
    // The private release store: RELEASE_PACKAGES_URL is its base address (with any
    // access token in it); object names are checked by the releases table.
    releasePackage: get('RELEASE_PACKAGES_URL')
      ? async (object) => {
          const res = await fetch(`${get('RELEASE_PACKAGES_URL').replace(/\/+$/, '')}/${encodeURIComponent(object)}`);
          if (!res.ok || !res.body) throw new FunctionError(502, 'The release store did not answer. Please try again.');
          const size = Number(res.headers.get('content-length'));
          return { body: res.body, size: res.headers.has('content-length') && Number.isSafeInteger(size) ? size : null };
        }
      : notConfigured('Release packages'),
    messenger: telegramMessenger(get, fetch),
    authAdmin: authAdminFromEnv(get, fetch),
    extract: modelReady
      ? async (transcript) => cleanExtraction(await askModel(model, EXTRACT_PROMPT, transcript))
      : notConfigured('Load extraction'),
    score: modelReady
      ? async ({ transcript, outcome }) => {
          const answer = await askModel(model, SCORE_PROMPT, `Outcome: ${outcome}\n\n${transcript}`);
          const score = typeof answer.call_score === 'number' ? Math.max(0, Math.min(100, answer.call_score)) : null;
          return {
            call_score: score,
            call_checks: typeof answer.call_checks === 'object' && answer.call_checks !== null ? answer.call_checks : null,
            loss_reason: outcome === 'lost' && typeof answer.loss_reason === 'string' ? answer.loss_reason : null,
            loss_reason_quote: outcome === 'lost' && typeof answer.loss_reason_quote === 'string' ? answer.loss_reason_quote : null,
            loss_reason_source: outcome === 'lost' && typeof answer.loss_reason === 'string' ? 'model' : null,
          };
        }
      : notConfigured('Call scoring'),
  };
}

const BOT_NAME = /^[A-Za-z0-9_]{5,32}$/;

/**
 * The Telegram bot: its start links, and sending a text to a chat. `send` answers
 * {reachable: false} when the chat blocked the bot or no longer exists.
 */
function telegramMessenger(get, fetch) {
  const token = get('TELEGRAM_BOT_TOKEN');
  const botName = get('TELEGRAM_BOT_NAME');
  const webhookSecret = get('TELEGRAM_WEBHOOK_SECRET');
  if (!token || !botName || !BOT_NAME.test(botName) || !webhookSecret) return notConfigured('Telegram delivery');
  const messenger = {
    webhookSecret,
    startLink: ({ payload }) => `https://t.me/${botName}?start=${payload}`,
    async send({ chatId, text }) {
      const res = await fetch(`https://api.telegram.org/bot${token}/sendMessage`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ chat_id: chatId, text, disable_web_page_preview: true }),
      });
      if (res.ok) return { reachable: true };
      const answer = await res.json().catch(() => null);
      if (res.status === 403 || (res.status === 400 && /chat not found/i.test(String(answer?.description)))) {
        return { reachable: false };
      }
      throw new FunctionError(502, 'Telegram did not take the message. Please try again.');
    },
  };
  return () => messenger;
}
