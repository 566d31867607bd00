// Small pieces every server function shares: JSON answers, reading the request's JSON
// body within a limit, and failures that carry their status and a sentence for the user.

export class FunctionError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export const fail = (status, message) => new FunctionError(status, message);

export function json(status, body, headers = {}) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json; charset=utf-8', ...headers },
  });
}

export const BODY_LIMIT = 1024 * 1024;

/** The request's JSON object; an empty body is {}. */
export async function readBody(request, limit = BODY_LIMIT) {
  if (Number(request.headers.get('content-length') ?? 0) > limit) throw fail(413, 'The request is too large.');
  const text = await request.text();
  if (new TextEncoder().encode(text).length > limit) throw fail(413, 'The request is too large.');
  if (text.trim() === '') return {};
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    throw fail(400, 'The request must be a JSON object.');
  }
  if (typeof body !== 'object' || body === null || Array.isArray(body)) throw fail(400, 'The request must be a JSON object.');
  return body;
}

/** The answer to a failed request: its own status and sentence, or a logged 500. */
export function failureResponse(err, env) {
  if (err instanceof FunctionError) return json(err.status, { error: err.message });
  env.log?.(`function failed: ${err?.stack ?? err}`);
  return json(500, { error: 'Something went wrong on our side. Please try again.' });
}

/**
 * Wraps a handler body: the signed-in caller is checked first (env.verify turns the
 * Authorization header into claims, or null), failures become {error} answers.
 */
export function serve(work) {
  return async function handler(request, env) {
    try {
      if (request.method !== 'POST') throw fail(405, 'Use POST.');
      const header = request.headers.get('authorization') ?? '';
      const match = /^Bearer\s+(\S+)$/i.exec(header);
      const claims = match ? await env.verify(match[1]) : null;
      if (!claims || typeof claims.sub !== 'string' || claims.role !== 'authenticated') {
        throw fail(401, 'Please sign in again.');
      }
      const body = await readBody(request);
      const caller = { role: 'authenticated', claims };
      return json(200, await work({ request, env, caller, userId: claims.sub, body }));
    } catch (err) {
      return failureResponse(err, env);
    }
  };
}
