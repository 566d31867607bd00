// The client's code is fetched only once the page has loaded, whoever asks for it first.
import { expect, it, vi } from 'vitest';
import { loadBackendClient } from './client';

const createModule = vi.hoisted(() => ({ evaluated: 0 }));
vi.mock('./createClient', () => {
  createModule.evaluated += 1;
  return { createBackendClient: () => ({ fake: true }) };
});

it('a caller before the page has loaded gets the client after the load, its code fetched only then', async () => {
  let state: DocumentReadyState = 'loading';
  Object.defineProperty(document, 'readyState', { configurable: true, get: () => state });
  try {
    const client = loadBackendClient();
    // Another chunk asked for after it has arrived: the client's would have come with it.
    await import('./format');
    expect(createModule.evaluated).toBe(0);

    state = 'complete';
    window.dispatchEvent(new Event('load'));
    expect(await client).toEqual({ fake: true });
    expect(createModule.evaluated).toBe(1);
  } finally {
    delete (document as { readyState?: unknown }).readyState;
  }
});
