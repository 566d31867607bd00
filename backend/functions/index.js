// Every server function by name. A new function is a folder with handler.js (the
// Request → Response handler) and index.ts (the hosted runtime's entry), listed here.
import deepgramToken from './deepgram-token/handler.js';
import deleteAccount from './delete-account/handler.js';
import extract from './extract/handler.js';
import route from './route/handler.js';
import scoreCall from './score-call/handler.js';
import staff from './staff/handler.js';

export const FUNCTIONS = Object.freeze(
  Object.assign(Object.create(null), {
    'deepgram-token': deepgramToken,
    'delete-account': deleteAccount,
    extract,
    route,
    'score-call': scoreCall,
    staff,
  }),
);
