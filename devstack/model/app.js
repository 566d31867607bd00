// The local model server stand-in. It answers on the same loopback port and path as the
// real local model server. Generation reads the transcript after the prompt's last
// "Transcript:" line the way the backend stand-in's extraction does (a scripted call gives
// its script's load, anything else the rule-based reader's), and answers it as a model
// typically writes it: JSON inside a markdown fence.
import http from 'node:http';
import { extractLoad, LOAD_FIELDS } from '../backend/functions/extractRules.js';
import { EXTRACT_SCRIPTS } from '../backend/functions/extractScripts.js';
import {
  HttpError,
  answerPreflight,
  logRequest,
  readJsonBody,
  sendHealth,
  sendJson,
  setCorsHeaders,
} from '../lib/http.js';

const MARKER = 'Transcript:\n';
const squash = (text) => text.replace(/\s+/g, ' ').trim().toLowerCase();

/** What the model "reads" from a prompt: the load record with confidences. */
export function generateLoad(prompt) {
  const at = prompt.lastIndexOf(MARKER);
  const transcript = at < 0 ? prompt : prompt.slice(at + MARKER.length);
  const script = EXTRACT_SCRIPTS.find((one) => squash(one.transcript) === squash(transcript));
  if (!script) return extractLoad(transcript);
  return {
    data: Object.fromEntries(LOAD_FIELDS.map((field) => [field, script.data[field] ?? ''])),
    confidence: Object.fromEntries(LOAD_FIELDS.map((field) => [field, script.data[field] ? 0.9 : 0.0])),
  };
}

async function generate(req, res) {
  const body = await readJsonBody(req, { limit: 8 * 1024 * 1024 });
  if (typeof body?.model !== 'string' || typeof body?.prompt !== 'string') {
    throw new HttpError(400, 'model and prompt are required');
  }
  if (body.stream !== false) throw new HttpError(400, 'only "stream": false is served here');
  const load = generateLoad(body.prompt);
  sendJson(res, 200, {
    model: body.model,
    created_at: new Date().toISOString(),
    response: `\`\`\`json\n${JSON.stringify(load, null, 2)}\n\`\`\``,
    done: true,
  });
}

export function createModelServer() {
  return http.createServer((req, res) => {
    logRequest('model', req, res);
    setCorsHeaders(res);
    if (answerPreflight(req, res)) return;
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path === '/health') return sendHealth(res);
    if (req.method === 'POST' && path === '/api/generate') {
      generate(req, res).catch((err) =>
        sendJson(res, err instanceof HttpError ? err.status : 500, { error: err.message }),
      );
      return;
    }
    sendJson(res, 404, { error: 'Not found' });
  });
}
