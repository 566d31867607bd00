// Every server function by name. A new function is a folder with handler.js (the
// Request → Response handler) and index.ts (the hosted runtime's entry), listed here.
import appUpdate from './app-update/handler.js';
import deepgramToken from './deepgram-token/handler.js';
import deleteAccount from './delete-account/handler.js';
import extract from './extract/handler.js';
import memberAccounts from './member-accounts/handler.js';
import route from './route/handler.js';
import scoreCall from './score-call/handler.js';
import staff from './staff/handler.js';
import telegramBot from './telegram-bot/handler.js';
import telegramLink from './telegram-link/handler.js';

export const FUNCTIONS = Object.freeze(
  Object.assign(Object.create(null), {
    'app-update': appUpdate,
    'deepgram-token': deepgramToken,
    'delete-account': deleteAccount,
    extract,
    'member-accounts': memberAccounts,
    route,
    'score-call': scoreCall,
    staff,
    'telegram-bot': telegramBot,
    'telegram-link': telegramLink,
  }),
);

// Functions the gateway lets through without the public key or a user's token (deployed
// with token checks off): the update check carries nothing about the user, and the bot's
// webhook is called by the messenger, which proves itself with the webhook's secret.
export const PUBLIC_FUNCTIONS = Object.freeze(new Set(['app-update', 'telegram-bot']));
