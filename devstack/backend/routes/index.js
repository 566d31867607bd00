// Every route module of the backend stand-in, in registration order. A module
// exports `routes`: a list of { method, path, handler(ctx) }, where `path` uses
// find-my-way's syntax (":name" parameters, "*" wildcard) and ctx holds
// { req, res, params, query, db, storageDir, config, outbox }.
import * as auth from './auth.js';
import * as devstack from './devstack.js';
import * as functions from './functions.js';
import * as health from './health.js';
import * as rest from './rest.js';
import * as storage from './storage.js';

export const routeModules = [health, storage, auth, rest, functions, devstack];
