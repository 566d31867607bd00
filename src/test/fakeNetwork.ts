// A scripted network for the real backend client: each request is matched against the
// routes by method and path (without the query) and answered by the first match. Every
// request is recorded, so tests can see what the client sent.
import { vi } from 'vitest';

export interface RecordedRequest {
  method: string;
  url: URL;
  headers: Headers;
  body: unknown;
}

export type Answer = Response | Error | ((request: RecordedRequest) => Response | Error | Promise<Response | Error>);

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}

export interface FakeNetwork {
  fetch: typeof fetch;
  requests: RecordedRequest[];
  /** Answers requests to `path` (e.g. "/auth/v1/token"); later calls add answers used in turn. */
  on(method: string, path: string, ...answers: Answer[]): void;
  /** The requests that went to one path. */
  to(path: string): RecordedRequest[];
}

export function fakeNetwork(): FakeNetwork {
  const routes = new Map<string, Answer[]>();
  const requests: RecordedRequest[] = [];

  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
    const method = (init.method ?? 'GET').toUpperCase();
    let body: unknown;
    if (typeof init.body === 'string') {
      try {
        body = JSON.parse(init.body);
      } catch {
        body = init.body;
      }
    }
    const request = { method, url, headers: new Headers(init.headers), body };
    requests.push(request);
    const queue = routes.get(`${method} ${url.pathname}`);
    if (!queue || queue.length === 0) return json(404, { message: `no fake answer for ${method} ${url.pathname}` });
    // The last answer stays for every later request.
    const answer = queue.length > 1 ? queue.shift()! : queue[0]!;
    const result = typeof answer === 'function' ? await answer(request) : answer;
    if (result instanceof Error) throw result;
    return result.clone();
  });

  return {
    fetch: fetchImpl as unknown as typeof fetch,
    requests,
    on(method, path, ...answers) {
      const key = `${method.toUpperCase()} ${path}`;
      routes.set(key, [...(routes.get(key) ?? []), ...answers]);
    },
    to(path) {
      return requests.filter((r) => r.url.pathname === path);
    },
  };
}

/** A session as the auth service answers it; `expiresInSeconds` from now. */
export function fakeSession(
  expiresInSeconds = 3600,
  user: { id: string; email: string } = { id: 'user-1', email: 'ann@example.test' },
  nowMs = Date.now(),
) {
  return {
    access_token: `access-${user.id}-${nowMs}`,
    refresh_token: `refresh-${user.id}-${nowMs}`,
    token_type: 'bearer',
    expires_in: expiresInSeconds,
    expires_at: Math.floor(nowMs / 1000) + expiresInSeconds,
    user: { id: user.id, email: user.email, aud: 'authenticated', role: 'authenticated', identities: [] },
  };
}
