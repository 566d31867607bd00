// The server functions of the team console: logins for the team and the backlog review.
// Kept apart from api.ts so that only the console's code, which loads after the first
// paint, carries them.
import { callEdgeFunction } from './api';
import type { BackendClient } from './client';

type JsonObject = Record<string, unknown>;

function isRecord(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface CreatedMemberAccount {
  outcome: string;
  email: string;
  password: string | null;
}

/**
 * Makes a login for the team (or invites an address that already has an account). The
 * password is the one given, or the server's when null; it is answered once, never kept.
 */
export async function createMemberAccount(
  email: string,
  password: string | null,
  role: 'dispatcher' | 'admin',
  client?: BackendClient,
): Promise<CreatedMemberAccount> {
  const answer = await callEdgeFunction<JsonObject>(
    'member-accounts',
    { action: 'create', email, password, role },
    (data) => isRecord(data) && typeof data.outcome === 'string' && data.outcome !== '',
    client,
  );
  return {
    outcome: String(answer.outcome),
    email: typeof answer.email === 'string' ? answer.email : email,
    password: typeof answer.password === 'string' ? answer.password : null,
  };
}

/** A new password for a login the console made; answered once. */
export async function resetMemberPassword(memberId: string, client?: BackendClient): Promise<{ email: string; password: string }> {
  const answer = await callEdgeFunction<JsonObject>(
    'member-accounts',
    { action: 'reset_password', member_id: memberId, password: null },
    (data) => isRecord(data) && typeof data.password === 'string' && data.password !== '',
    client,
  );
  return { email: typeof answer.email === 'string' ? answer.email : '', password: String(answer.password) };
}

export interface BacklogBatch {
  /** Calls of the batch that were scored. */
  reviewed: number;
  /** Calls of the batch too short to score: looked at, never counted as reviewed. */
  tooShort: number;
  /** Finished calls still waiting to be looked at. */
  remaining: number;
}

/** One batch of the organisation's finished calls that were never reviewed. */
export async function reviewBacklog(client?: BackendClient): Promise<BacklogBatch> {
  const answer = await callEdgeFunction<JsonObject>('score-call', { action: 'backlog' }, undefined, client);
  const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);
  return { reviewed: count(answer?.reviewed), tooShort: count(answer?.too_short), remaining: count(answer?.remaining) };
}
