// Where the local stand-ins listen: the same variables, with the same defaults, that
// devstack/start reads, so every spec reaches the stand-ins the run started.
const env = (name: string, fallback: number) => Number(process.env[name] ?? fallback);

export const BACKEND_PORT = env('DEVSTACK_BACKEND_PORT', 54321);
export const SPEECH_PORT = env('DEVSTACK_SPEECH_PORT', 54330);

export const BACKEND = `http://127.0.0.1:${BACKEND_PORT}`;
export const SPEECH = `http://127.0.0.1:${SPEECH_PORT}`;
/** The app's speech stream goes here (ROZEVIZ_LISTEN_URL). */
export const LISTEN_URL = `ws://127.0.0.1:${SPEECH_PORT}/v1/listen`;

export const TELEPHONY_PORT = env('DEVSTACK_TELEPHONY_PORT', 54350);
/** The telephony stand-in: the server address of a RingCentral login in the local build. */
export const TELEPHONY = `http://127.0.0.1:${TELEPHONY_PORT}`;
