// The `loads` table as the pages write and read it. Writers never throw: they log the
// backend's error and report failure in their answer; only the statistics read raises,
// so that My stats can show why. With no client, or no id to act on, each answers its
// empty result at once without a request.
import {
  HISTORY_COLUMNS,
  LOADS_TABLE,
  STATS_COLUMNS,
  insertOnlyColumns,
  isLoadOutcome,
  saveRowColumns,
  selectList,
  statsReadErrorText,
  type CallContextLike,
  type LoadRow,
  type RouteMiles,
} from '../../core/loads';
import type { ConfidenceMap } from '../../core/records';
import type { BackendClient } from './client';

export interface SaveLoadResult {
  /** The row's id: the inserted one, or the load id given for an update (also a failed one). */
  id: string | null;
  /** Whether the backend took this save. A failed update still answers its id. */
  ok: boolean;
}

export interface SaveLoadInput {
  userId: string | null | undefined;
  loadId: string | null;
  /**
   * The key the page made for a load that has no id yet. An insert that meets a row with
   * this key (an earlier insert whose answer was lost) updates that row instead.
   */
  clientKey?: string | null;
  /** Gives the request up (a backend that takes it and never answers). */
  signal?: AbortSignal;
  fields: Readonly<Record<string, unknown>>;
  confidence?: ConfidenceMap | null;
  transcript?: string | null;
  orgId?: string | null;
  extra?: { outcome?: unknown } | null;
  routeMiles?: RouteMiles | null;
  callContext?: CallContextLike | null;
}

function message(error: unknown): unknown {
  return error instanceof Error ? error.message : error;
}

const UNIQUE_VIOLATION = '23505';

type UpdateQuery = ReturnType<ReturnType<BackendClient['from']>['update']>;

/** The changed row's id, or null when the update failed or changed no row. */
async function updateRow(query: UpdateQuery, signal: AbortSignal | undefined): Promise<string | null> {
  // Reading the id back tells a changed row from one the backend did not let us touch
  // (deleted meanwhile, or not ours): both answer without an error.
  let select = query.select('id');
  if (signal) select = select.abortSignal(signal);
  const { data, error } = await select;
  const id = Array.isArray(data) ? (data[0] as { id?: unknown } | undefined)?.id : undefined;
  if (error || typeof id !== 'string') {
    console.error('saveLoad update failed:', error ?? 'no row was changed');
    return null;
  }
  return id;
}

/** Inserts the current load (no id yet) or updates its row. */
export async function saveLoad(client: BackendClient | null, input: SaveLoadInput): Promise<SaveLoadResult> {
  const loadId = input.loadId ?? null;
  if (!client || !input.userId) return { id: null, ok: false };
  try {
    const row = saveRowColumns({
      fields: input.fields,
      confidence: input.confidence,
      transcript: input.transcript,
      extra: input.extra,
      routeMiles: input.routeMiles,
    });
    if (loadId) {
      const changed = await updateRow(client.from(LOADS_TABLE).update(row).eq('id', loadId), input.signal);
      return { id: loadId, ok: changed !== null };
    }
    const clientKey = input.clientKey ?? null;
    let insert = client
      .from(LOADS_TABLE)
      .insert({ ...row, ...insertOnlyColumns(input.userId, input.orgId, input.callContext), ...(clientKey ? { client_key: clientKey } : {}) })
      .select('id');
    if (input.signal) insert = insert.abortSignal(input.signal);
    const { data, error } = await insert.single();
    if (clientKey && error?.code === UNIQUE_VIOLATION) {
      // An earlier insert of this load landed although its answer never came: that row is it.
      const id = await updateRow(client.from(LOADS_TABLE).update(row).eq('client_key', clientKey), input.signal);
      return { id, ok: id !== null };
    }
    const id = (data as { id?: unknown } | null)?.id;
    if (error || typeof id !== 'string') {
      console.error('saveLoad insert failed:', error ?? 'no id came back');
      return { id: null, ok: false };
    }
    return { id, ok: true };
  } catch (err) {
    console.error('saveLoad exception:', message(err));
    return { id: loadId, ok: false };
  }
}

/** The user's loads for the history, newest first. */
export async function fetchLoads(client: BackendClient | null, userId: string | null | undefined): Promise<LoadRow[]> {
  if (!client || !userId) return [];
  try {
    const { data, error } = await client
      .from(LOADS_TABLE)
      .select(selectList(HISTORY_COLUMNS))
      .eq('user_id', userId)
      .order('created_at', { ascending: false });
    if (error) throw error;
    return (data ?? []) as unknown as LoadRow[];
  } catch (err) {
    console.error('fetchLoads failed:', message(err));
    return [];
  }
}

/** The user's loads for the statistics; raises with the backend's text on failure. */
export async function fetchStatsLoads(client: BackendClient | null, userId: string | null | undefined, limit = 200): Promise<LoadRow[]> {
  if (!client || !userId) return [];
  const { data, error } = await client
    .from(LOADS_TABLE)
    .select(selectList(STATS_COLUMNS))
    .eq('user_id', userId)
    .order('created_at', { ascending: false })
    .limit(limit);
  if (error) throw new Error(statsReadErrorText(error));
  return (data ?? []) as unknown as LoadRow[];
}

/** One load with every column, or null. */
export async function fetchLoad(client: BackendClient | null, loadId: string | null | undefined): Promise<LoadRow | null> {
  if (!client || !loadId) return null;
  try {
    const { data, error } = await client.from(LOADS_TABLE).select('*').eq('id', loadId).single();
    if (error) throw error;
    return data as LoadRow;
  } catch (err) {
    console.error('fetchLoad failed:', message(err));
    return null;
  }
}

async function updateLoad(
  client: BackendClient | null,
  loadId: string | null | undefined,
  values: Record<string, unknown>,
  failure: string,
): Promise<boolean> {
  if (!client || !loadId) return false;
  try {
    const { error } = await client.from(LOADS_TABLE).update(values).eq('id', loadId);
    if (error) throw error;
    return true;
  } catch (err) {
    console.error(failure, message(err));
    return false;
  }
}

export function setLoadStatus(client: BackendClient | null, loadId: string | null | undefined, status: 'active' | 'completed'): Promise<boolean> {
  return updateLoad(client, loadId, { status, updated_at: new Date().toISOString() }, 'setLoadStatus failed:');
}

export async function setLoadOutcome(client: BackendClient | null, loadId: string | null | undefined, outcome: unknown): Promise<boolean> {
  if (!isLoadOutcome(outcome)) return false;
  return updateLoad(client, loadId, { outcome, updated_at: new Date().toISOString() }, 'setLoadOutcome failed:');
}

/** Stamps the first copy of the driver message; a later copy changes nothing. */
export async function markLoadCopied(client: BackendClient | null, loadId: string | null | undefined): Promise<boolean> {
  if (!client || !loadId) return false;
  try {
    const now = new Date().toISOString();
    const { error } = await client
      .from(LOADS_TABLE)
      .update({ copied_at: now, updated_at: now })
      .eq('id', loadId)
      .is('copied_at', null);
    if (error) throw error;
    return true;
  } catch (err) {
    console.warn('markLoadCopied failed:', message(err));
    return false;
  }
}

export async function deleteLoad(client: BackendClient | null, loadId: string | null | undefined): Promise<boolean> {
  if (!client || !loadId) return false;
  try {
    const { error } = await client.from(LOADS_TABLE).delete().eq('id', loadId);
    if (error) throw error;
    return true;
  } catch (err) {
    console.error('deleteLoad failed:', message(err));
    return false;
  }
}
