// The messages a listen session sends, in the shape of the real service: "Results" for
// each transcript (interim or final) and one "Metadata" before a requested close. The
// native reader takes channel.alternatives[0].transcript, its confidence and is_final.
import { randomUUID } from 'node:crypto';
import { HttpError } from '../lib/http.js';

export const MODEL_NAME = 'nova-3';
const MODEL_UUID = '00000000-0000-4000-8000-000000000003';
const MODEL_INFO = { name: MODEL_NAME, version: 'devstack', arch: 'stand-in' };

/**
 * One "Results" message. Word timings are spread evenly over the audio span the result
 * covers; nothing reads them closely, they only keep the shape honest.
 */
export function resultsMessage({ transcript, isFinal, confidence, start, duration, requestId }) {
  const spoken = transcript.split(/\s+/).filter(Boolean);
  const each = spoken.length > 0 ? duration / spoken.length : 0;
  const words = spoken.map((punctuated, index) => ({
    word: punctuated.toLowerCase().replace(/[^\p{L}\p{N}'$%-]/gu, ''),
    start: round3(start + index * each),
    end: round3(start + (index + 1) * each),
    confidence,
    punctuated_word: punctuated,
  }));
  return {
    type: 'Results',
    channel_index: [0, 1],
    duration: round3(duration),
    start: round3(start),
    is_final: isFinal,
    speech_final: isFinal,
    from_finalize: false,
    channel: { alternatives: [{ transcript, confidence, words }] },
    metadata: { request_id: requestId, model_info: MODEL_INFO, model_uuid: MODEL_UUID },
  };
}

/** The summary the service sends after "CloseStream", just before it closes the stream. */
export function metadataMessage({ requestId, duration, openedAt }) {
  return {
    type: 'Metadata',
    transaction_key: 'deprecated',
    request_id: requestId,
    sha256: '',
    created: new Date(openedAt).toISOString(),
    duration: round3(duration),
    channels: 1,
    models: [MODEL_UUID],
    model_info: { [MODEL_UUID]: MODEL_INFO },
  };
}

export function newRequestId() {
  return randomUUID();
}

function round3(value) {
  return Math.round(value * 1000) / 1000;
}

// ---------------------------------------------------------------------------------------
// Scripts: what the next connections answer

const MAX_RESULTS = 10_000;

function fail(message) {
  throw new HttpError(400, message);
}

function nonNegative(value, name) {
  if (value === undefined) return undefined;
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) {
    fail(`${name} must be a number of 0 or more.`);
  }
  return value;
}

// The codes a server may put in a close frame (RFC 6455 section 7.4).
function isSendableCloseCode(code) {
  return Number.isInteger(code) && ((code >= 1000 && code <= 1014 && ![1004, 1005, 1006].includes(code)) || (code >= 3000 && code <= 4999));
}

/**
 * Reads a script body: {results: [{after_ms | after_bytes, text, is_final, confidence}],
 * close?: {code, reason, after_ms}, connections?}. Every mistake is a 400 with a sentence.
 */
export function readScript(body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) {
    fail('The script must be a JSON object with a "results" list.');
  }
  const { results = [], close, connections = 1 } = body;
  if (!Array.isArray(results)) fail('"results" must be a list.');
  if (results.length > MAX_RESULTS) fail(`A script holds at most ${MAX_RESULTS} results.`);
  if (!Number.isInteger(connections) || connections < 1) fail('"connections" must be a whole number of 1 or more.');

  const read = results.map((item, index) => {
    const where = `results[${index}]`;
    if (typeof item !== 'object' || item === null || Array.isArray(item)) fail(`${where} must be an object.`);
    if (typeof item.text !== 'string') fail(`${where}.text must be text.`);
    if (item.is_final !== undefined && typeof item.is_final !== 'boolean') fail(`${where}.is_final must be true or false.`);
    const afterMs = nonNegative(item.after_ms, `${where}.after_ms`);
    const afterBytes = nonNegative(item.after_bytes, `${where}.after_bytes`);
    if (afterMs !== undefined && afterBytes !== undefined) fail(`${where} gives after_ms and after_bytes; give one of them.`);
    const confidence = item.confidence ?? 0.98;
    if (typeof confidence !== 'number' || !(confidence >= 0 && confidence <= 1)) {
      fail(`${where}.confidence must be a number from 0 to 1.`);
    }
    return { text: item.text, isFinal: item.is_final ?? true, confidence, afterMs, afterBytes };
  });

  let readClose = null;
  if (close !== undefined && close !== null) {
    if (typeof close !== 'object' || Array.isArray(close)) fail('"close" must be an object with a "code".');
    if (!isSendableCloseCode(close.code)) fail('close.code must be 1000 to 1014 (not 1004 to 1006) or 3000 to 4999.');
    const reason = close.reason ?? '';
    if (typeof reason !== 'string' || Buffer.byteLength(reason) > 123) fail('close.reason must be text of at most 123 bytes.');
    readClose = { code: close.code, reason, afterMs: nonNegative(close.after_ms, 'close.after_ms') ?? 0 };
  }
  return { results: read, close: readClose, connections };
}

/** A script as the sessions endpoint shows it. */
export function scriptView(script) {
  return {
    results: script.results.map(({ text, isFinal, confidence, afterMs, afterBytes }) => ({
      text,
      is_final: isFinal,
      confidence,
      ...(afterMs !== undefined ? { after_ms: afterMs } : {}),
      ...(afterBytes !== undefined ? { after_bytes: afterBytes } : {}),
    })),
    close: script.close ? { code: script.close.code, reason: script.close.reason, after_ms: script.close.afterMs } : null,
    connections: script.connections,
  };
}
