// The local stack's adapters for the server functions' outside services: deterministic,
// offline, and recorded so tests can see what the functions were asked. Extraction answers
// a scripted call's load exactly and reads any other text with the rule-based reader.
import { randomUUID } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { Readable } from 'node:stream';
import { LOAD_FIELDS } from '../../backend/functions/_shared/adapters.js';
import { FunctionError } from '../../backend/functions/_shared/http.js';
import { createConfirmedUser, setUserPassword } from './accounts.js';
import { extractLoad } from './functions/extractRules.js';
import { EXTRACT_SCRIPTS } from './functions/extractScripts.js';

const squash = (text) => text.replace(/\s+/g, ' ').trim().toLowerCase();

/** The local bot's name in the links it hands out. */
export const LOCAL_BOT_NAME = 'rozeviz_local_bot';
const asFunctionError = (work) =>
  work.catch((err) => {
    throw err instanceof FunctionError || !err?.status ? err : new FunctionError(err.status === 404 ? 404 : 400, err.message);
  });

/**
 * `record` holds the lists the test hooks show: extractRequests, scoreRequests, captures;
 * releasePackages, the packages published through the hooks; and telegram, the local
 * bot's webhook secret, the bot links it handed out, what it sent and the chats that
 * blocked it. The local bot never talks to the messenger.
 */
export function localAdapters(record) {
  const messenger = {
    get webhookSecret() {
      return record.telegram.webhookSecret;
    },
    startLink({ userId, payload }) {
      const url = `https://t.me/${LOCAL_BOT_NAME}?start=${payload}`;
      record.telegram.links.push({ user_id: userId, url, at: new Date().toISOString() });
      return url;
    },
    async send({ chatId, text }) {
      if (record.telegram.blocked.has(chatId)) return { reachable: false };
      record.telegram.sent.push({ chat_id: chatId, text, at: new Date().toISOString() });
      return { reachable: true };
    },
  };
  return {
    messenger: () => messenger,
    // The stand-in's own auth service makes the login, as the platform's admin API does.
    authAdmin: {
      createUser: ({ email, password }) => asFunctionError(createConfirmedUser(record.db, email, password)),
      setPassword: (userId, password) => asFunctionError(setUserPassword(record.db, userId, password)),
    },

    async releasePackage(object) {
      const entry = record.releasePackages?.get(object);
      if (!entry) throw new FunctionError(404, 'No such release.');
      const { size } = await stat(entry.file);
      return { body: Readable.toWeb(createReadStream(entry.file)), size: entry.sized ? size : null };
    },

    async speechToken({ userId, source, captureId }) {
      record.captures.push({ capture_id: captureId, user_id: userId, source, at: new Date().toISOString() });
      return { access_token: `devstack-speech-${randomUUID()}`, expires_in: 3600 };
    },

    async extract(transcript, { userId, captureId }) {
      record.extractRequests.push({ user_id: userId, capture_id: captureId, transcript, at: new Date().toISOString() });
      const said = squash(transcript);
      const script = EXTRACT_SCRIPTS.find((one) => squash(one.transcript) === said);
      if (!script) return extractLoad(transcript);
      const data = Object.fromEntries(LOAD_FIELDS.map((field) => [field, script.data[field] ?? '']));
      const confidence = Object.fromEntries(Object.keys(script.data).map((field) => [field, 0.9]));
      return { data, confidence };
    },

    // A steady, plausible score from the transcript's length; a call too short to judge is skipped.
    async score({ userId, loadId, outcome, transcript }) {
      record.scoreRequests.push({ user_id: userId, load_id: loadId, outcome, at: new Date().toISOString() });
      const words = transcript.split(/\s+/).filter(Boolean).length;
      if (words < 20) return { call_score: null, call_checks: null };
      const lost = outcome === 'lost';
      return {
        call_score: Math.min(95, 60 + (words % 36)),
        call_checks: { greeting: true, lane_confirmed: true, rate_negotiated: words > 80, next_steps: true },
        loss_reason: lost ? 'rate_too_low' : null,
        loss_reason_source: lost ? 'model' : null,
      };
    },
  };
}
