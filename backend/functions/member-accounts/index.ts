// Entry on the hosted platform's function runtime; the handler is runtime-neutral.
import handler from './handler.js';
import { hostedEnv } from '../_shared/hosted.ts';

Deno.serve((request: Request) => handler(request, hostedEnv()));
