// Turns telephony-session notifications into "a call was answered" and "a call ended"
// for the signed-in extension. Notifications can repeat and arrive out of order.
export type TelephonyCallEvent =
  | {
      type: 'call:answered';
      sessionId: string;
      direction: 'Inbound' | 'Outbound';
      deviceId: string | null;
      otherNumber: string | null;
      otherName: string | null;
    }
  | { type: 'call:ended'; sessionId: string };

interface SessionTrack {
  answered: boolean;
  lastSequence: number | null;
}

export const ENDED_SESSIONS_REMEMBERED = 64;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);

export function createTelephonyEventParser({ ownerId }: { ownerId: string }) {
  const tracks = new Map<string, SessionTrack>();
  const ended: string[] = [];

  function handle(notification: unknown): TelephonyCallEvent[] {
    const body = isObj(notification) ? notification.body : undefined;
    if (!isObj(body)) return [];
    const sessionId = str(body.telephonySessionId) ?? str(body.sessionId);
    if (!sessionId || !Array.isArray(body.parties)) return [];
    const own = body.parties.filter((p): p is Obj => isObj(p) && p.extensionId != null && String(p.extensionId) === ownerId);
    const code = (p: Obj) => (isObj(p.status) ? p.status.code : undefined);
    const party = own.find((p) => code(p) === 'Answered') ?? own[0];
    if (!party) return [];
    if (ended.includes(sessionId)) return [];
    let track = tracks.get(sessionId);
    if (!track) {
      track = { answered: false, lastSequence: null };
      tracks.set(sessionId, track);
    }
    if (typeof body.sequence === 'number') {
      if (track.lastSequence !== null && body.sequence <= track.lastSequence) return [];
      track.lastSequence = body.sequence;
    }
    const status = code(party);
    if (status === 'Disconnected' || status === 'Gone') {
      tracks.delete(sessionId);
      ended.push(sessionId);
      if (ended.length > ENDED_SESSIONS_REMEMBERED) ended.shift();
      return [{ type: 'call:ended', sessionId }];
    }
    if (status === 'Answered' && !track.answered) {
      track.answered = true;
      const direction = party.direction === 'Outbound' ? 'Outbound' : 'Inbound';
      const from = isObj(party.from) ? party.from : {};
      const to = isObj(party.to) ? party.to : {};
      const ownEnd = direction === 'Inbound' ? to : from;
      const otherEnd = direction === 'Inbound' ? from : to;
      return [
        {
          type: 'call:answered',
          sessionId,
          direction,
          deviceId: str(ownEnd.deviceId),
          otherNumber: str(otherEnd.phoneNumber),
          otherName: str(otherEnd.name),
        },
      ];
    }
    return [];
  }

  return { handle };
}
