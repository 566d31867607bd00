// A short-lived speech token for one capture and the capture id that tags it.
import { fail, serve } from '../_shared/http.js';

const SOURCES = new Set(['mic', 'system', 'mixed']);

export default serve(async ({ env, userId, body }) => {
  const source = body.source ?? null;
  if (source !== null && !SOURCES.has(source)) throw fail(400, 'The audio source must be "mic", "system" or "mixed".');
  const captureId = crypto.randomUUID();
  const grant = await env.adapters.speechToken({ userId, source, captureId });
  return { access_token: grant.access_token, capture_id: captureId, expires_in: grant.expires_in };
});
