// How backend failures become errors, and which of a server's texts a user may read.

/** What every failed server-function call throws. */
export class FunctionError extends Error {
  // Spelled out: a minifier renames the class.
  override name = 'FunctionError';
  /** The failed answer's HTTP status; absent when no answer arrived or the answer was a success. */
  readonly status?: number;

  constructor(message: string, status?: number) {
    super(message);
    if (status !== undefined) this.status = status;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The failed HTTP answer a client error carries, when it carries one. */
function failedAnswer(clientError: unknown): Response | null {
  if (!isRecord(clientError)) return null;
  const context = clientError.context;
  if (isRecord(context) && typeof context.status === 'number' && typeof context.json === 'function') {
    return context as unknown as Response;
  }
  return null;
}

/**
 * Builds the server-function error from the client's error (or none, when the answer
 * was a success that lacked what the caller needs) and the answer the client gave.
 */
export async function functionError(clientError: unknown, answer: unknown): Promise<FunctionError> {
  const response = failedAnswer(clientError);
  const status = response?.status;
  let body: unknown = answer;
  if (!(isRecord(body) && 'error' in body) && response) {
    try {
      body = await response.clone().json();
    } catch {
      body = undefined;
    }
  }
  const clientText =
    isRecord(clientError) && typeof clientError.message === 'string' ? clientError.message : undefined;
  console.error('Edge function failed:', status, body, clientText);
  const bodyText = isRecord(body) && typeof body.error === 'string' && body.error !== '' ? body.error : undefined;
  return new FunctionError(bodyText ?? (clientText || 'Request failed'), status);
}

// Texts that read like a program talking: status codes, stack frames, addresses, JSON,
// the client's own transport messages.
const TECHNICAL_TEXT = new RegExp(
  [
    'non-2xx',
    'status code',
    'edge function',
    'failed to fetch',
    'networkerror',
    'typeerror',
    '\\berror:',
    'https?:',
    '[{}]',
    '\\bat\\s\\S+\\s?\\(',
    'undefined',
    '\\bnull\\b',
    '\\b[45]\\d\\d\\b',
  ].join('|'),
  'i',
);

/** Longest server text shown to a user. */
export const SERVER_TEXT_MAX_LENGTH = 140;

/** The server's text when a user may read it (short, plain), else null. */
export function serverErrorText(errorOrText: unknown): string | null {
  let text: string | undefined;
  if (typeof errorOrText === 'string') text = errorOrText;
  else if (isRecord(errorOrText) && typeof errorOrText.message === 'string') text = errorOrText.message;
  else if (errorOrText instanceof Error) text = errorOrText.message;
  if (text === undefined) return null;
  const trimmed = text.trim();
  if (trimmed === '' || trimmed.length > SERVER_TEXT_MAX_LENGTH || TECHNICAL_TEXT.test(trimmed)) return null;
  return trimmed;
}

/** The screen's own sentence, followed by the server's reason when that may be shown. */
export function withServerReason(sentence: string, errorOrText: unknown): string {
  const reason = serverErrorText(errorOrText);
  if (reason === null) return sentence;
  return `${sentence} ${reason}${/[.!?]$/.test(reason) ? '' : '.'}`;
}
