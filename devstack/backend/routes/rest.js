// Tables and procedures under /rest/v1 in the PostgREST forms the official client sends:
// select lists with embedded relations, eq/neq/is/in filters, order, limit and offset,
// the single-object Accept form, and Prefer: return=representation on writes. Errors
// answer {code, message, details, hint}.
import { randomUUID } from 'node:crypto';
import { HttpError, readJsonBody, sendJson } from '../../lib/http.js';
import { callerOf, liveSession, normalizeEmail } from '../accounts.js';
import { all, now, one, run, transaction } from '../db.js';
import { TABLES } from '../tables.js';

const IDENTIFIER = /^[a-z_][a-z0-9_]*$/;
const RESERVED_KEYS = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict']);
const SINGLE_OBJECT = 'application/vnd.pgrst.object+json';

export class RestError extends HttpError {
  constructor(status, code, message, details = null) {
    super(status, message, { code, details, hint: null, message });
  }
}

function rlsDenied(table) {
  return new RestError(403, '42501', `new row violates row-level security policy for table "${table}"`);
}

// ---- who is asking ---------------------------------------------------------------------

function callerParams(ctx) {
  let who;
  try {
    who = callerOf(ctx);
  } catch (err) {
    if (err instanceof HttpError) throw new RestError(401, 'PGRST301', err.message);
    throw err;
  }
  const user = who.role === 'authenticated' ? who.user : null;
  return {
    who,
    user,
    params: { ':uid': user?.id ?? null, ':email': user ? normalizeEmail(user.email) : null },
  };
}

function checkProfile(ctx, header) {
  const profile = ctx.req.headers[header];
  if (profile !== undefined && profile !== 'public') {
    throw new RestError(406, 'PGRST106', 'The schema must be one of the following: public');
  }
}

// ---- the query string -------------------------------------------------------------------

/** Splits at commas that are outside parentheses and quotes. */
function splitTopLevel(text) {
  const parts = [];
  let depth = 0;
  let quoted = false;
  let current = '';
  for (const ch of text) {
    if (ch === '"') quoted = !quoted;
    if (!quoted && ch === '(') depth += 1;
    if (!quoted && ch === ')') depth -= 1;
    if (!quoted && depth === 0 && ch === ',') {
      parts.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  parts.push(current);
  return parts.map((p) => p.trim()).filter((p) => p !== '');
}

function parseSelect(text) {
  const items = [];
  for (const part of splitTopLevel(text.replace(/\s+/g, ''))) {
    if (part === '*') {
      items.push({ kind: 'star' });
      continue;
    }
    const embed = /^([a-z_][a-z0-9_]*)(?:!inner)?\((.*)\)$/s.exec(part);
    if (embed) {
      items.push({ kind: 'embed', name: embed[1], items: parseSelect(embed[2] || '*') });
      continue;
    }
    if (!IDENTIFIER.test(part)) {
      throw new RestError(400, 'PGRST100', `failed to parse select parameter (${text})`);
    }
    items.push({ kind: 'column', name: part });
  }
  return items.length ? items : [{ kind: 'star' }];
}

function checkColumn(tableName, column) {
  if (!TABLES[tableName].columns.includes(column)) {
    throw new RestError(400, '42703', `column ${tableName}.${column} does not exist`);
  }
}

function checkSelect(tableName, items) {
  for (const item of items) {
    if (item.kind === 'column') checkColumn(tableName, item.name);
    if (item.kind === 'embed') {
      const relation = TABLES[tableName].relations[item.name];
      if (!relation) {
        throw new RestError(
          400,
          'PGRST200',
          `Could not find a relationship between '${tableName}' and '${item.name}' in the schema cache`,
        );
      }
      checkSelect(relation.table, item.items);
    }
  }
}

function unquote(value) {
  return value.length >= 2 && value.startsWith('"') && value.endsWith('"') ? value.slice(1, -1) : value;
}

/** The WHERE conditions and parameters of the filter keys. */
function parseFilters(tableName, query) {
  const conditions = [];
  const params = {};
  let n = 0;
  for (const [key, raw] of Object.entries(query)) {
    if (RESERVED_KEYS.has(key)) continue;
    checkColumn(tableName, key);
    for (const text of Array.isArray(raw) ? raw : [raw]) {
      const match = /^(eq|neq|is|in)\.(.*)$/s.exec(String(text));
      if (!match) throw new RestError(400, 'PGRST100', `failed to parse filter (${text})`);
      const [, op, value] = match;
      const column = `"${key}"`;
      if (op === 'is') {
        const known = { null: 'IS NULL', true: '= 1', false: '= 0' }[value.toLowerCase()];
        if (!known) throw new RestError(400, 'PGRST100', `failed to parse filter (${text})`);
        conditions.push(`${column} ${known}`);
      } else if (op === 'in') {
        const list = /^\((.*)\)$/s.exec(value);
        if (!list) throw new RestError(400, 'PGRST100', `failed to parse filter (${text})`);
        const names = splitTopLevel(list[1]).map((item) => {
          const name = `:f${(n += 1)}`;
          params[name] = unquote(item);
          return name;
        });
        conditions.push(names.length ? `${column} IN (${names.join(', ')})` : '0');
      } else {
        const name = `:f${(n += 1)}`;
        params[name] = value;
        conditions.push(op === 'eq' ? `${column} = ${name}` : `${column} <> ${name}`);
      }
    }
  }
  return { conditions, params };
}

function parseOrder(tableName, text) {
  if (!text) return '';
  const terms = String(text)
    .split(',')
    .map((term) => {
      const [column, ...modifiers] = term.trim().split('.');
      checkColumn(tableName, column);
      let sql = `"${column}"`;
      for (const modifier of modifiers) {
        if (modifier === 'asc' || modifier === 'desc') sql += ` ${modifier.toUpperCase()}`;
        else if (modifier === 'nullsfirst') sql += ' NULLS FIRST';
        else if (modifier === 'nullslast') sql += ' NULLS LAST';
        else throw new RestError(400, 'PGRST100', `failed to parse order (${text})`);
      }
      return sql;
    });
  return ` ORDER BY ${terms.join(', ')}`;
}

function parseCount(name, text) {
  if (text === undefined) return null;
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0) throw new RestError(400, 'PGRST100', `failed to parse ${name} (${text})`);
  return value;
}

function prefers(ctx, token) {
  return String(ctx.req.headers.prefer ?? '')
    .split(',')
    .map((part) => part.trim())
    .includes(token);
}

// ---- reading rows -----------------------------------------------------------------------

/** Rows of `tableName` the caller may see, matching `where`, shaped by the select list. */
function selectRows(db, tableName, items, callerBound, { where = [], params = {}, order = '', limit = null, offset = null } = {}) {
  const policy = TABLES[tableName].policies.select;
  const conditions = [`(${policy})`, ...where];
  let sql = `SELECT * FROM "${tableName}" WHERE ${conditions.join(' AND ')}${order}`;
  const bound = { ...callerBound, ...params };
  if (limit !== null) {
    sql += ' LIMIT :limit';
    bound[':limit'] = limit;
  }
  if (offset !== null) {
    sql += `${limit === null ? ' LIMIT -1' : ''} OFFSET :offset`;
    bound[':offset'] = offset;
  }
  return all(db, sql, bound).map((row) => shape(db, tableName, row, items, callerBound));
}

/** A stored value as the client sees it: JSON columns parsed, flags as booleans. */
function decodeRow(tableName, row) {
  const table = TABLES[tableName];
  const out = { ...row };
  for (const column of table.json ?? []) {
    if (typeof out[column] === 'string') {
      try {
        out[column] = JSON.parse(out[column]);
      } catch {
        out[column] = null;
      }
    }
  }
  for (const column of table.booleans ?? []) {
    if (out[column] !== null && out[column] !== undefined) out[column] = Boolean(out[column]);
  }
  return out;
}

/** A client's value as it is stored. */
function encodeValue(tableName, column, value) {
  const table = TABLES[tableName];
  if ((table.json ?? []).includes(column) && value !== null) return JSON.stringify(value);
  if (typeof value === 'boolean') return value ? 1 : 0;
  return typeof value === 'string' ? value.trim() : value;
}

function shape(db, tableName, stored, items, callerBound) {
  const row = decodeRow(tableName, stored);
  const out = {};
  for (const item of items) {
    if (item.kind === 'star') Object.assign(out, row);
    else if (item.kind === 'column') out[item.name] = row[item.name];
  }
  for (const item of items) {
    if (item.kind !== 'embed') continue;
    const relation = TABLES[tableName].relations[item.name];
    const [related] = selectRows(db, relation.table, item.items, callerBound, {
      where: [`"${relation.foreign}" = :key`],
      params: { ':key': row[relation.local] },
      limit: 1,
    });
    out[item.name] = related ?? null;
  }
  return out;
}

function answerRows(ctx, status, rows) {
  const accept = String(ctx.req.headers.accept ?? '');
  if (accept.startsWith(SINGLE_OBJECT)) {
    if (rows.length !== 1) {
      throw new RestError(
        406,
        'PGRST116',
        'Cannot coerce the result to a single JSON object',
        `The result contains ${rows.length} rows`,
      );
    }
    return sendJson(ctx.res, status, rows[0]);
  }
  return sendJson(ctx.res, status, rows);
}

function tableOf(ctx) {
  const name = ctx.params.table;
  if (!Object.hasOwn(TABLES, name)) {
    throw new RestError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
  }
  return name;
}

function readRequest(ctx, tableName) {
  const items = parseSelect(String(ctx.query.select ?? '*'));
  checkSelect(tableName, items);
  const { conditions, params } = parseFilters(tableName, ctx.query);
  return { items, conditions, params };
}

function getRows(ctx) {
  checkProfile(ctx, 'accept-profile');
  const tableName = tableOf(ctx);
  const { params: callerBound } = callerParams(ctx);
  const { items, conditions, params } = readRequest(ctx, tableName);
  const rows = selectRows(ctx.db, tableName, items, callerBound, {
    where: conditions,
    params,
    order: parseOrder(tableName, ctx.query.order),
    limit: parseCount('limit', ctx.query.limit),
    offset: parseCount('offset', ctx.query.offset),
  });
  answerRows(ctx, 200, rows);
}

// ---- writing rows -----------------------------------------------------------------------

/** Ids of the rows that match the filters and that `action`'s policy lets the caller touch. */
function targetIds(ctx, tableName, action, callerBound, conditions, params) {
  const policy = TABLES[tableName].policies[action];
  if (!policy) return [];
  const visible = TABLES[tableName].policies.select;
  const where = [`(${visible})`, `(${policy})`, ...conditions].join(' AND ');
  return all(ctx.db, `SELECT id FROM "${tableName}" WHERE ${where}`, { ...callerBound, ...params }).map((r) => r.id);
}

function checkWritable(tableName, values, rules = TABLES[tableName].writable) {
  if (typeof values !== 'object' || values === null || Array.isArray(values)) {
    throw new RestError(400, 'PGRST102', 'The body must be a JSON object');
  }
  for (const [column, value] of Object.entries(values)) {
    checkColumn(tableName, column);
    const accepts = Object.hasOwn(rules, column) ? rules[column] : null;
    if (!accepts) throw new RestError(403, '42501', `permission denied to change column "${column}" of "${tableName}"`);
    if (!accepts(value)) {
      throw new RestError(400, '23514', `new row for relation "${tableName}" violates check constraint on "${column}"`);
    }
  }
}

function idList(ids) {
  const params = {};
  const names = ids.map((id, i) => {
    params[`:id${i}`] = id;
    return `:id${i}`;
  });
  return { sql: names.length ? `id IN (${names.join(', ')})` : '0', params };
}

async function patchRows(ctx) {
  checkProfile(ctx, 'content-profile');
  const tableName = tableOf(ctx);
  const { params: callerBound } = callerParams(ctx);
  const { items, conditions, params } = readRequest(ctx, tableName);
  const values = await readJsonBody(ctx.req);
  checkWritable(tableName, values);
  const ids = transaction(ctx.db, () => {
    const found = targetIds(ctx, tableName, 'update', callerBound, conditions, params);
    const set = Object.keys(values).map((column, i) => `"${column}" = :v${i}`);
    if (found.length && set.length) {
      const list = idList(found);
      const bound = { ...list.params };
      Object.entries(values).forEach(([column, value], i) => {
        bound[`:v${i}`] = encodeValue(tableName, column, value);
      });
      run(ctx.db, `UPDATE "${tableName}" SET ${set.join(', ')} WHERE ${list.sql}`, bound);
    }
    return found;
  });
  if (!prefers(ctx, 'return=representation')) {
    ctx.res.writeHead(204);
    return ctx.res.end();
  }
  const list = idList(ids);
  answerRows(ctx, 200, selectRows(ctx.db, tableName, items, callerBound, { where: [list.sql], params: list.params }));
}

async function deleteRows(ctx) {
  checkProfile(ctx, 'content-profile');
  const tableName = tableOf(ctx);
  const { params: callerBound } = callerParams(ctx);
  const { items, conditions, params } = readRequest(ctx, tableName);
  const representation = prefers(ctx, 'return=representation');
  const removed = transaction(ctx.db, () => {
    const ids = targetIds(ctx, tableName, 'delete', callerBound, conditions, params);
    const list = idList(ids);
    const rows = representation
      ? selectRows(ctx.db, tableName, items, callerBound, { where: [list.sql], params: list.params })
      : [];
    if (ids.length) run(ctx.db, `DELETE FROM "${tableName}" WHERE ${list.sql}`, list.params);
    return rows;
  });
  if (!representation) {
    ctx.res.writeHead(204);
    return ctx.res.end();
  }
  answerRows(ctx, 200, removed);
}

async function insertRows(ctx) {
  checkProfile(ctx, 'content-profile');
  const tableName = tableOf(ctx);
  const { params: callerBound, user } = callerParams(ctx);
  const items = parseSelect(String(ctx.query.select ?? '*'));
  checkSelect(tableName, items);
  const input = await readJsonBody(ctx.req);
  const table = TABLES[tableName];
  const rows = Array.isArray(input) ? input : [input];
  const check = TABLES[tableName].policies.insert;
  if (!check) throw rlsDenied(tableName);
  const ids = transaction(ctx.db, () =>
    rows.map((row) => {
      checkWritable(tableName, row, table.insertable ?? table.writable);
      const record = { id: randomUUID(), created_at: now(), ...row, ...(table.filled?.(user) ?? {}) };
      const columns = Object.keys(record).filter((c) => TABLES[tableName].columns.includes(c));
      if (tableName === 'loads' && typeof record.user_id !== 'string') throw rlsDenied(tableName);
      run(
        ctx.db,
        `INSERT INTO "${tableName}" (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns
          .map((_, i) => `:v${i}`)
          .join(', ')})`,
        Object.fromEntries(columns.map((c, i) => [`:v${i}`, encodeValue(tableName, c, record[c])])),
      );
      if (!one(ctx.db, `SELECT id FROM "${tableName}" WHERE id = :id AND (${check})`, { ...callerBound, ':id': record.id })) {
        throw rlsDenied(tableName);
      }
      return record.id;
    }),
  );
  if (!prefers(ctx, 'return=representation')) {
    ctx.res.writeHead(201);
    return ctx.res.end();
  }
  const list = idList(ids);
  answerRows(ctx, 201, selectRows(ctx.db, tableName, items, callerBound, { where: [list.sql], params: list.params }));
}

// ---- procedures -------------------------------------------------------------------------

function raise(message) {
  return new RestError(400, 'P0001', message);
}

function activeMembership(db, userId) {
  return one(db, `SELECT * FROM organization_members WHERE user_id = :uid AND status = 'active'`, { ':uid': userId });
}

const ALREADY_MEMBER = 'You already belong to an organization. Leave it first.';

const PROCEDURES = {
  /** "replaced" when this account signed in on another computer, "ended" when the session is over. */
  session_status(ctx, { who }) {
    const session = liveSession(ctx.db, who.claims.session_id);
    if (!session) return 'ended';
    return session.status === 'replaced' ? 'replaced' : 'active';
  },

  create_organization(ctx, { user }, args) {
    const name = typeof args.p_name === 'string' ? args.p_name.trim() : '';
    if (!name) throw raise('Organization name is required');
    return transaction(ctx.db, () => {
      if (activeMembership(ctx.db, user.id)) throw raise(ALREADY_MEMBER);
      const at = now();
      const org = { id: randomUUID(), name, owner_user_id: user.id, created_at: at };
      run(ctx.db, 'INSERT INTO organizations (id, name, owner_user_id, created_at) VALUES (:id, :name, :owner, :at)', {
        ':id': org.id,
        ':name': name,
        ':owner': user.id,
        ':at': at,
      });
      run(
        ctx.db,
        `INSERT INTO organization_members (id, org_id, user_id, invited_email, role, status, created_at, accepted_at)
         VALUES (:id, :org, :uid, :email, 'owner', 'active', :at, :at)`,
        { ':id': randomUUID(), ':org': org.id, ':uid': user.id, ':email': normalizeEmail(user.email), ':at': at },
      );
      return org;
    });
  },

  accept_invite(ctx, { user }, args) {
    const inviteId = typeof args.p_invite_id === 'string' ? args.p_invite_id : '';
    return transaction(ctx.db, () => {
      const invite = one(
        ctx.db,
        `SELECT * FROM organization_members WHERE id = :id AND status = 'invited' AND invited_email = :email`,
        { ':id': inviteId, ':email': normalizeEmail(user.email) },
      );
      if (!invite) throw raise('That invitation is no longer open.');
      if (activeMembership(ctx.db, user.id)) throw raise(ALREADY_MEMBER);
      run(
        ctx.db,
        `UPDATE organization_members SET user_id = :uid, status = 'active', accepted_at = :at WHERE id = :id`,
        { ':uid': user.id, ':at': now(), ':id': invite.id },
      );
      return null;
    });
  },

  leave_organization(ctx, { user }) {
    return transaction(ctx.db, () => {
      const membership = activeMembership(ctx.db, user.id);
      if (!membership) throw raise('Not a member of an organization');
      if (membership.role === 'owner') throw raise("The owner can't leave the organization.");
      run(ctx.db, `UPDATE organization_members SET status = 'removed' WHERE id = :id`, { ':id': membership.id });
      return null;
    });
  },
};

async function callProcedure(ctx) {
  checkProfile(ctx, 'content-profile');
  const name = ctx.params.name;
  const procedure = Object.hasOwn(PROCEDURES, name) ? PROCEDURES[name] : null;
  const caller = callerParams(ctx);
  const args = (await readJsonBody(ctx.req)) ?? {};
  if (!procedure) {
    throw new RestError(404, 'PGRST202', `Could not find the function public.${name} in the schema cache`);
  }
  // A valid token whose account is gone may still ask how its session stands: "ended".
  const allowed = caller.user || (name === 'session_status' && caller.who.role === 'authenticated');
  if (!allowed) throw new RestError(401, '42501', `permission denied for function ${name}`);
  if (typeof args !== 'object' || Array.isArray(args)) throw new RestError(400, 'PGRST102', 'The body must be a JSON object');
  const result = procedure(ctx, caller, args);
  sendJson(ctx.res, 200, result ?? null);
}

export const routes = [
  { method: 'GET', path: '/rest/v1/:table', handler: getRows },
  { method: 'POST', path: '/rest/v1/:table', handler: insertRows },
  { method: 'PATCH', path: '/rest/v1/:table', handler: patchRows },
  { method: 'DELETE', path: '/rest/v1/:table', handler: deleteRows },
  { method: 'POST', path: '/rest/v1/rpc/:name', handler: callProcedure },
];
