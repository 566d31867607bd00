// Reading a failed telephony call and turning it into one of the sentences a dispatcher
// can act on. Also used by the connect form's check of a new login.
import { serverErrorText } from '../../backend/errors';

/**
 * A stored login whose server address this build does not allow (for example one saved by
 * a development build): no retry can help, only a login for an allowed server.
 */
export class ServerRefusedError extends Error {
  constructor(readonly server: string) {
    super(serverRefusedText(server));
    this.name = 'ServerRefusedError';
  }
}

export function serverRefusedText(server: string): string {
  const shown = server.length > 200 ? `${server.slice(0, 200)}…` : server;
  return `This app may not use the RingCentral server "${shown}". Connect with your company's RingCentral platform address.`;
}

export interface RingCentralErrorInfo {
  /** The address of a refused server (ServerRefusedError). */
  refusedServer?: string;
  message?: string;
  noResponse?: boolean;
  status?: number;
  error?: string;
  description?: string;
  errorCode?: string;
  permissionName?: string;
}

export type RingCentralErrorKind =
  | 'bad_client'
  | 'bad_jwt'
  | 'jwt_expired'
  | 'jwt_wrong_app'
  | 'app_not_jwt'
  | 'missing_call_control'
  | 'missing_websocket'
  | 'network'
  | 'server_refused'
  | 'unknown';

export type RingCentralPhase = 'login' | 'websocket' | 'call_control' | 'runtime';

export interface RingCentralError {
  kind: RingCentralErrorKind;
  message?: string;
}

const SENTENCES: Record<Exclude<RingCentralErrorKind, 'unknown' | 'server_refused'>, string> = {
  bad_client:
    "RingCentral doesn't recognise this Client ID and Client Secret. Copy both again from your app's Credentials tab in the Developer Console, with no spaces around them.",
  bad_jwt:
    "RingCentral didn't accept this JWT. Create a new one in the Developer Console (your profile, Credentials, Create JWT) and paste all of it.",
  jwt_expired:
    'This JWT has expired. Create a new one in the Developer Console (your profile, Credentials, Create JWT) and give it a long expiry.',
  jwt_wrong_app:
    'This JWT was created for a different app. Create a new JWT and, when it asks which app can use it, choose this app\'s Client ID.',
  app_not_jwt:
    'This RingCentral app isn\'t set up for JWT sign-in. Ask your admin to set its authentication to "JWT auth flow" in the Developer Console.',
  missing_call_control:
    'The RingCentral app is missing the Call Control permission. Ask your admin to add it in the Developer Console.',
  missing_websocket:
    "The RingCentral app is missing the WebSocket Subscriptions permission. Ask your admin to add it in the Developer Console. Note: it must be 'WebSocket Subscriptions', not 'Webhook Subscriptions'.",
  network:
    "Couldn't reach RingCentral. Check your internet connection and the server address, then try again.",
};

export function isAuthFailure(kind: RingCentralErrorKind): boolean {
  return kind !== 'network' && kind !== 'unknown';
}

export function ringCentralErrorMessage(error: RingCentralError): string {
  if (error.kind === 'unknown') return `RingCentral sign-in failed: ${error.message ?? ''}`;
  if (error.kind === 'server_refused') return serverRefusedText(error.message ?? '');
  return SENTENCES[error.kind];
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

interface ResponseLike {
  status?: unknown;
  clone?: () => { json: () => Promise<unknown> };
  json?: () => Promise<unknown>;
}

export async function readRingCentralError(failure: unknown): Promise<RingCentralErrorInfo> {
  if (failure instanceof ServerRefusedError) return { refusedServer: failure.server, message: failure.message, noResponse: true };
  const f = (failure ?? {}) as { message?: unknown; response?: ResponseLike | null };
  const info: RingCentralErrorInfo = {};
  const message = text(f.message);
  if (message !== undefined) info.message = message;
  const response = typeof f === 'object' ? f.response : undefined;
  if (!response) {
    info.noResponse = true;
    return info;
  }
  if (typeof response.status === 'number') info.status = response.status;
  let body: unknown;
  try {
    const copy = typeof response.clone === 'function' ? response.clone() : response;
    body = typeof copy.json === 'function' ? await copy.json() : undefined;
  } catch {
    body = undefined;
  }
  if (body && typeof body === 'object' && !Array.isArray(body)) {
    const b = body as Record<string, unknown>;
    const first = Array.isArray(b.errors) && b.errors[0] && typeof b.errors[0] === 'object' ? (b.errors[0] as Record<string, unknown>) : null;
    const error = text(b.error);
    if (error !== undefined) info.error = error;
    const description = text(b.error_description) ?? text(b.message);
    if (description !== undefined) info.description = description;
    const errorCode = text(b.errorCode) ?? text(first?.errorCode);
    if (errorCode !== undefined) info.errorCode = errorCode;
    const permissionName = text(first?.permissionName);
    if (permissionName !== undefined) info.permissionName = permissionName;
  }
  return info;
}

const NETWORK_TEXT = /fetch|network|timed? ?out|offline|load failed|ECONN|ENOTFOUND/i;

export function classifyRingCentralError(info: RingCentralErrorInfo, phase: RingCentralPhase): RingCentralError {
  const t = `${info.description ?? ''} ${info.message ?? ''}`.trim();
  const { status, error, errorCode } = info;
  if (info.refusedServer !== undefined) return { kind: 'server_refused', message: info.refusedServer };
  if (info.noResponse && status === undefined) {
    if (t === '' || NETWORK_TEXT.test(t)) return { kind: 'network' };
    return { kind: 'unknown', message: t };
  }
  if (phase === 'login' || error !== undefined) {
    if ((phase === 'login' && status === 401) || error === 'invalid_client' || errorCode === 'OAU-153')
      return { kind: 'bad_client' };
    if (error === 'unauthorized_client' || /grant type|not authori[sz]ed to use/i.test(t)) return { kind: 'app_not_jwt' };
    if (/expired/i.test(t)) return { kind: 'jwt_expired' };
    if (
      error === 'invalid_grant' &&
      /restrict|different (app|client)|another (app|client)|not (issued|intended)|audience|client.*(mismatch|not match)/i.test(t)
    )
      return { kind: 'jwt_wrong_app' };
    if (error === 'invalid_grant' || error === 'invalid_request') return { kind: 'bad_jwt' };
  }
  if (status === 403 || errorCode === 'InsufficientPermissions' || info.permissionName !== undefined) {
    const permission = `${info.permissionName ?? ''} ${t}`;
    if (phase === 'websocket' || /websocket/i.test(permission)) return { kind: 'missing_websocket' };
    if (phase === 'call_control' || /callcontrol/i.test(permission)) return { kind: 'missing_call_control' };
  }
  if (phase === 'websocket' && status === 401) return { kind: 'missing_websocket' };
  if (status !== undefined && (status >= 500 || status === 429)) return { kind: 'network' };
  if (t !== '') return { kind: 'unknown', message: t };
  return { kind: 'unknown', message: status !== undefined ? `RingCentral answered ${status}` : 'Unknown error' };
}

export function connectionErrorText(failure: unknown): string {
  const f = (failure ?? {}) as { message?: unknown; response?: { status?: unknown } | null };
  const message = typeof f.message === 'string' ? f.message : '';
  if (f.response?.status === 401 || /invalid_grant|unauthorized|expired/i.test(message)) return 'RingCentral sign-in was refused';
  const readable = serverErrorText(failure);
  return readable || "Couldn't reach RingCentral";
}

/** What a log line may say about a failure: its message and HTTP status, never a header or token. */
export function failureForLog(failure: unknown): string {
  const f = (failure ?? {}) as { message?: unknown; response?: { status?: unknown } | null };
  const message = typeof f.message === 'string' ? f.message : typeof failure === 'string' ? failure : 'unknown failure';
  const status = typeof f.response?.status === 'number' ? ` (status ${f.response.status})` : '';
  return `${message}${status}`;
}
