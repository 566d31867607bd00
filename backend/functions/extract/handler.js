// Reads a load from a call's transcript: {data: the eighteen fields, confidence}.
import { fail, serve } from '../_shared/http.js';

// The pages hold the same bound and sentence (src/core/constants.ts): they send no longer transcript.
export const MAX_TRANSCRIPT = 200_000;

export default serve(async ({ env, userId, body }) => {
  if (typeof body.transcript !== 'string' || body.transcript.trim() === '') throw fail(400, 'There is no transcript to read yet.');
  if (body.transcript.length > MAX_TRANSCRIPT) throw fail(413, 'The transcript is too long to read at once.');
  const captureId = typeof body.capture_id === 'string' ? body.capture_id : null;
  return env.adapters.extract(body.transcript, { userId, captureId });
});
