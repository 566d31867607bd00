// The speech stand-in's test hooks: scripted results and recorded sessions.
import { expect } from '@playwright/test';

export const SPEECH = 'http://127.0.0.1:54330';
export const LISTEN_URL = 'ws://127.0.0.1:54330/v1/listen';

export async function speech(method: string, path: string, body?: unknown) {
  const r = await fetch(`${SPEECH}${path}`, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  expect(r.ok, `${path} answered ${r.status}`).toBe(true);
  return r.json();
}
