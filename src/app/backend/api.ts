// The backend operations the pages call. Server functions throw FunctionError; reads
// that feed a screen log and give none; writes report their failure in the result.
// Further wrappers (streaming token, extraction, routes, team accounts, feedback, the
// update check, Telegram) join this file with the screens that call them.
import { isAuthRetryableFetchError } from './authErrors';
import { readStreamingTokenAnswer, type StreamingToken, type TokenSource } from '../../core/audio/sources';
import { EXTRACT_TRANSCRIPT_MAX_CHARS, TRANSCRIPT_TOO_LONG_TEXT } from '../../core/constants';
import type { SessionEndReason } from '../../core/events';
import type { RozevIZDataWithConfidence } from '../../core/records';
import type { Route } from './routeTypes';
import { loadBackendClient, type BackendClient } from './client';
import { FunctionError, functionError } from './errors';

export type SessionStatus = 'active' | SessionEndReason;

type JsonObject = Record<string, unknown>;

function isRecord(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Calls a server function (POST, JSON). Throws FunctionError when the call fails, and
 * when `accept` refuses a successful answer (then without a status).
 */
export async function callEdgeFunction<T = unknown>(
  name: string,
  body: JsonObject,
  accept?: (answer: unknown) => boolean,
  client?: BackendClient,
  signal?: AbortSignal,
): Promise<T> {
  let data: unknown;
  let error: unknown;
  try {
    const functions = (client ?? (await loadBackendClient())).functions;
    ({ data, error } = await functions.invoke(name, signal ? { body, signal } : { body }));
  } catch (err) {
    // The client reports failures in `error`; anything thrown is still a failed call.
    throw await functionError(err, undefined);
  }
  if (error) throw await functionError(error, data);
  if (accept && !accept(data)) throw await functionError(null, data);
  return data as T;
}

/** Deletes the signed-in account. Only an answer saying "deleted" counts. */
export function deleteAccount(client?: BackendClient): Promise<JsonObject> {
  return callEdgeFunction<JsonObject>(
    'delete-account',
    { confirm: 'DELETE' },
    (answer) => isRecord(answer) && answer.outcome === 'deleted',
    client,
  );
}

/** A back-office call; `fields` go beside the action. */
export function callStaff<T = unknown>(action: string, fields: JsonObject = {}, client?: BackendClient): Promise<T> {
  return callEdgeFunction<T>('staff', { ...fields, action }, undefined, client);
}

/** True only when the back office says so in as many words; false on any failure. */
export async function isStaffUser(client?: BackendClient): Promise<boolean> {
  try {
    const answer = await callStaff('me', {}, client);
    return isRecord(answer) && answer.staff === true;
  } catch {
    return false;
  }
}

/**
 * A speech token and the capture id that tags it, asked once per capture start. Rejects
 * with the function error when the call fails or the answer carries no token.
 */
export async function requestStreamingToken(source: TokenSource | null = null, client?: BackendClient): Promise<StreamingToken> {
  let answer: unknown;
  try {
    answer = await callEdgeFunction('deepgram-token', { source }, (data) => readStreamingTokenAnswer(data) !== null, client);
  } catch (err) {
    const status = err instanceof FunctionError ? err.status : undefined;
    console.error('Edge function failed:', status, err instanceof Error ? err.message : err);
    throw err;
  }
  return readStreamingTokenAnswer(answer) as StreamingToken;
}

/**
 * The backend's reading of a transcript; fails when the answer carries no `data`, and
 * without asking when the transcript is longer than the function reads (as it would).
 */
export function extractLoadFields(
  transcript: string,
  captureId: string | null,
  client?: BackendClient,
): Promise<RozevIZDataWithConfidence> {
  if (transcript.length > EXTRACT_TRANSCRIPT_MAX_CHARS) return Promise.reject(new FunctionError(TRANSCRIPT_TOO_LONG_TEXT, 413));
  return callEdgeFunction<RozevIZDataWithConfidence>(
    'extract',
    { transcript, capture_id: captureId },
    (answer) => isRecord(answer) && isRecord(answer.data),
    client,
  );
}

/** Asks the backend to score a finished call. */
export function scoreCall(loadId: string, client?: BackendClient): Promise<unknown> {
  return callEdgeFunction('score-call', { action: 'score', load_id: loadId }, undefined, client);
}

/**
 * A truck route between the places said, with the empty leg from the driver when an
 * origin is given. Throws the function error when the call fails or the answer has no
 * `path`; an abort through the signal rejects as well.
 */
export function fetchRoute(pickup: string, delivery: string, signal?: AbortSignal, origin?: string, client?: BackendClient): Promise<Route> {
  const body: JsonObject = { pickup, delivery };
  if (origin) body.origin = origin;
  return callEdgeFunction<Route>('route', body, (answer) => isRecord(answer) && Array.isArray(answer.path), client, signal);
}

export interface PeerMedians {
  medianProcessScore: number | null;
  medianBookingRate: number | null;
  peerCount: number;
}

// A numeric column may come as a number or as its text.
function finiteOrNull(value: unknown): number | null {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
}

/**
 * The peers' median figures for the verdict, or null when the backend gives none (no
 * row, an error, or no such procedure): the verdict then says there is no one to
 * compare against. Never throws.
 */
export async function fetchPeerMedians(client?: BackendClient): Promise<PeerMedians | null> {
  try {
    const { data, error } = await (client ?? (await loadBackendClient())).rpc('peer_medians');
    if (error) {
      console.warn('peer_medians failed:', error.message);
      return null;
    }
    const row: unknown = Array.isArray(data) ? data[0] : data;
    if (!isRecord(row)) return null;
    const peerCount = finiteOrNull(row.peer_count);
    return {
      medianProcessScore: finiteOrNull(row.median_process_score),
      medianBookingRate: finiteOrNull(row.median_booking_rate),
      peerCount: peerCount ?? 0,
    };
  } catch (err) {
    console.warn('peer_medians failed:', err instanceof Error ? err.message : err);
    return null;
  }
}

export type ChangePasswordResult = { ok: true } | { ok: false; error: string };

/** Said when the auth service gave no answer of its own (no connection, a failed gateway). */
export const SERVICE_UNREACHABLE_TEXT = 'Could not reach the server. Check your connection and try again.';

/** Sets a new password for the signed-in user; the service's message on failure. */
export async function changePassword(
  password: string,
  client?: BackendClient,
): Promise<ChangePasswordResult> {
  try {
    const { error } = await (client ?? (await loadBackendClient())).auth.updateUser({ password });
    if (error) return { ok: false, error: isAuthRetryableFetchError(error) ? SERVICE_UNREACHABLE_TEXT : error.message };
    return { ok: true };
  } catch (err) {
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
}

/**
 * Whether this computer's session still stands: "replaced" (signed in on another
 * computer), "ended", "active", or null when it could not be read (never a reason to
 * sign anybody out).
 */
export async function fetchSessionStatus(client?: BackendClient): Promise<SessionStatus | null> {
  try {
    const { data, error } = await (client ?? (await loadBackendClient())).rpc('session_status');
    if (error) {
      if (error.code === 'session_replaced') return 'replaced';
      if (error.code === 'session_ended') return 'ended';
      console.warn('session_status failed:', error.message);
      return null;
    }
    return data === 'replaced' || data === 'ended' ? data : 'active';
  } catch (err) {
    console.warn('session_status failed:', err instanceof Error ? err.message : err);
    return null;
  }
}

export { FunctionError };
