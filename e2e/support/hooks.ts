// The backend stand-in's test hooks (/devstack/v1) need the run's secret, which
// scripts/test-all hands over in DEVSTACK_HOOK_SECRET. Every fetch of a test to a hook
// carries it, so the specs call the hooks as plain URLs.
const secret = process.env.DEVSTACK_HOOK_SECRET ?? '';
const plainFetch = globalThis.fetch;

globalThis.fetch = (input: string | URL | Request, init?: RequestInit) => {
  const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
  if (!secret || !url.includes('/devstack/v1/')) return plainFetch(input, init);
  const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
  headers.set('X-Devstack-Secret', secret);
  return plainFetch(input, { ...init, headers });
};
