// What the capture store reaches outside itself, replaceable by tests.
import * as commands from '../../../core/commands';
import { emitEvent } from '../../../core/bridge';
import { extractLoadFields, requestStreamingToken, scoreCall } from '../../backend/api';
import { backendClient } from '../../backend/client';
import * as loads from '../../backend/loads';

/**
 * What the store reaches outside itself. Tests put fakes in with `setCaptureDeps`; the chat
 * delivery of finished loads plugs in here (the feedback offer listens to the screen's
 * finish button instead).
 */
export const captureDeps = {
  commands: {
    isCaptureRunning: commands.isCaptureRunning,
    stopCapture: commands.stopCapture,
    startCapture: commands.startCapture,
    listDevices: commands.listDevices,
    resetExtraction: commands.resetExtraction,
    broadcastLoadFields: commands.broadcastLoadFields,
  },
  requestStreamingToken,
  extractLoadFields,
  scoreCall: (loadId: string) => scoreCall(loadId),
  client: () => backendClient() as Parameters<typeof loads.saveLoad>[0],
  loads,
  emitEvent: emitEvent as (event: string, payload?: unknown) => Promise<void>,
  confirm: (text: string) => window.confirm(text),
  now: () => Date.now(),
  /** Hands a finished load to the chat delivery; nothing until that feature exists. */
  sendFinishedLoad: async (_loadId: string | null): Promise<void> => {},
};

export function setCaptureDeps(partial: Partial<typeof captureDeps>): void {
  Object.assign(captureDeps, partial);
}
