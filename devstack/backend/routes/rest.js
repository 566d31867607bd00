// Tables and procedures under /rest/v1 in the PostgREST forms the official client sends:
// select lists with embedded relations, filters, order, limit and offset, the
// single-object Accept form, and Prefer: return=representation on writes. Each request
// becomes parameterised SQL that runs in one transaction as the caller (role and claims
// set), so the database's grants and row-level security decide what it may read and
// write; this layer only translates. Errors answer {code, message, details, hint}.
import { HttpError, readJsonBody } from '../../lib/http.js';
import { asCaller } from '../../../backend/functions/_shared/db.js';
import { callerOf } from '../accounts.js';
import { QueryError, isIdentifier, parseCount, parseFilters, parseOrder, parseSelect } from '../query.js';

const SINGLE_OBJECT = 'application/vnd.pgrst.object+json';

export class RestError extends HttpError {
  constructor(status, code, message, details = null, hint = null) {
    super(status, message, { code, details, hint, message });
  }
}

// ---- who is asking ---------------------------------------------------------------------

function callerFor(ctx) {
  try {
    return callerOf(ctx);
  } catch (err) {
    if (err instanceof HttpError) throw new RestError(401, 'PGRST301', err.message);
    throw err;
  }
}

function checkProfile(ctx, header) {
  const profile = ctx.req.headers[header];
  if (profile !== undefined && profile !== 'public') {
    throw new RestError(406, 'PGRST106', 'The schema must be one of the following: public');
  }
}

function prefers(ctx, token) {
  return String(ctx.req.headers.prefer ?? '')
    .split(',')
    .map((part) => part.trim())
    .includes(token);
}

const wantsSingle = (ctx) => String(ctx.req.headers.accept ?? '').startsWith(SINGLE_OBJECT);

// ---- building SQL ------------------------------------------------------------------------

const quote = (name) => `"${name}"`;

/** Collects parameters and answers their placeholders. */
class Params {
  constructor() {
    this.values = [];
  }

  add(value) {
    this.values.push(value);
    return `$${this.values.length}`;
  }
}

function tableOf(ctx, name = ctx.params.table) {
  const table = ctx.schema.tables.get(name);
  if (!table) throw new RestError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
  return table;
}

function checkColumn(tableName, table, column) {
  if (!isIdentifier(column) || !table.columns.has(column)) {
    throw new RestError(400, '42703', `column ${tableName}.${column} does not exist`);
  }
}

/**
 * The select list of `tableName` (rows of alias `alias`) as SQL output columns; embedded
 * relations become sub-selects of the related table, under its own row rules.
 */
function selectList(schema, tableName, items, alias, depth = 0) {
  const table = schema.tables.get(tableName);
  const out = [];
  for (const item of items) {
    if (item.kind === 'star') out.push(`${alias}.*`);
    else if (item.kind === 'column') {
      checkColumn(tableName, table, item.name);
      out.push(`${alias}.${quote(item.name)}`);
    } else {
      const relation = table.relations.get(item.name);
      if (!relation) {
        throw new RestError(400, 'PGRST200', `Could not find a relationship between '${tableName}' and '${item.name}' in the schema cache`);
      }
      const inner = `_t${depth + 1}`;
      const columns = selectList(schema, relation.table, item.items, inner, depth + 1).join(', ');
      const from = `from public.${quote(relation.table)} ${inner} where ${inner}.${quote(relation.foreign)} = ${alias}.${quote(relation.local)}`;
      out.push(
        relation.many
          ? `(select coalesce(json_agg(_e), '[]') from (select ${columns} ${from}) _e) as ${quote(item.name)}`
          : `(select row_to_json(_e) from (select ${columns} ${from} limit 1) _e) as ${quote(item.name)}`,
      );
    }
  }
  return out;
}

function whereClause(tableName, table, filters, params, alias) {
  const conditions = filters.map((filter) => {
    checkColumn(tableName, table, filter.column);
    const column = `${alias}.${quote(filter.column)}`;
    let sql;
    if (filter.op === 'cmp') sql = `${column} ${filter.sign} ${params.add(filter.value)}`;
    else if (filter.op === 'is') sql = `${column} is ${filter.value}`;
    else sql = filter.values.length ? `${column} in (${filter.values.map((v) => params.add(v)).join(', ')})` : 'false';
    return filter.not ? `not (${sql})` : sql;
  });
  return conditions.length ? ` where ${conditions.join(' and ')}` : '';
}

function orderClause(tableName, table, terms, alias) {
  if (!terms.length) return '';
  return ` order by ${terms
    .map((term) => {
      checkColumn(tableName, table, term.column);
      return [`${alias}.${quote(term.column)}`, term.direction, term.nulls].filter(Boolean).join(' ');
    })
    .join(', ')}`;
}

/** The JSON answer (as text) and row count of `inner`, an SQL query of rows. */
const answerOf = (inner) =>
  `select coalesce(json_agg(_r), '[]')::text as body, coalesce((json_agg(_r) -> 0)::text, 'null') as first, count(*)::int as n from (${inner}) _r`;

function readParts(ctx) {
  try {
    return {
      items: parseSelect(ctx.query.select ?? '*'),
      filters: parseFilters(ctx.query),
      order: parseOrder(ctx.query.order),
      limit: parseCount('limit', ctx.query.limit),
      offset: parseCount('offset', ctx.query.offset),
    };
  } catch (err) {
    if (err instanceof QueryError) throw new RestError(400, err.code, err.message);
    throw err;
  }
}

// ---- database errors -------------------------------------------------------------------

/** A database error as the API layer answers it. */
function restErrorOf(err, caller) {
  if (err instanceof HttpError || typeof err?.code !== 'string' || !/^[0-9A-Z]{5}$/.test(err.code)) return err;
  const body = [err.code, err.message, err.detail ?? null, err.hint ?? null];
  const cls = err.code.slice(0, 2);
  if (err.code === '42501') return new RestError(caller.role === 'anon' ? 401 : 403, ...body);
  if (err.code === '23505' || err.code === '23503') return new RestError(409, ...body);
  if (err.code === '42883') return new RestError(404, ...body);
  if (err.code === '42P01') return new RestError(404, ...body);
  if (['22', '23', 'P0', '42', '21'].includes(cls)) return new RestError(400, ...body);
  return err;
}

async function run(ctx, caller, work) {
  try {
    return await asCaller(ctx.db, caller, work);
  } catch (err) {
    throw restErrorOf(err, caller);
  }
}

/** Answers rows; the single-object form fails (and rolls the change back) unless there is exactly one. */
function checkSingle(ctx, result) {
  if (wantsSingle(ctx) && result.n !== 1) {
    throw new RestError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${result.n} rows`);
  }
}

function answer(ctx, status, result) {
  const text = wantsSingle(ctx) ? result.first : result.body;
  ctx.res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  ctx.res.end(text);
}

function noContent(ctx, status) {
  ctx.res.writeHead(status);
  ctx.res.end();
}

// ---- the routes --------------------------------------------------------------------------

/** What every table request starts with: the schema profile, the table, the caller, the query. */
function tableRequest(ctx, profileHeader) {
  checkProfile(ctx, profileHeader);
  return { tableName: ctx.params.table, table: tableOf(ctx), caller: callerFor(ctx), parts: readParts(ctx), params: new Params() };
}

/** The rows a read reaches, answered: the select list, filters, order, limit and offset. */
async function answerRead(ctx, { tableName, table, caller, parts, params }) {
  const columns = selectList(ctx.schema, tableName, parts.items, '_t0').join(', ');
  let sql = `select ${columns} from public.${quote(tableName)} _t0`;
  sql += whereClause(tableName, table, parts.filters, params, '_t0');
  sql += orderClause(tableName, table, parts.order, '_t0');
  if (parts.limit !== null) sql += ` limit ${params.add(parts.limit)}`;
  if (parts.offset !== null) sql += ` offset ${params.add(parts.offset)}`;
  const result = await run(ctx, caller, async (q) => {
    const [row] = await q(answerOf(sql), params.values);
    checkSingle(ctx, row);
    return row;
  });
  answer(ctx, 200, result);
}

function getRows(ctx) {
  return answerRead(ctx, tableRequest(ctx, 'accept-profile'));
}

/** The request body's columns, checked against the table. */
function bodyColumns(tableName, table, rows) {
  if (!rows.length || rows.some((row) => typeof row !== 'object' || row === null || Array.isArray(row))) {
    throw new RestError(400, 'PGRST102', 'The body must be a JSON object or a list of them');
  }
  const columns = Object.keys(rows[0]);
  for (const column of columns) {
    if (!isIdentifier(column) || !table.columns.has(column)) {
      throw new RestError(400, 'PGRST204', `Could not find the '${column}' column of '${tableName}' in the schema cache`);
    }
  }
  return columns;
}

/**
 * Writes and answers: the change runs as the caller; with representation its rows come
 * back (and must be ones the caller may read). Without it nothing is returned, so a row
 * the caller may write but not read can still be written.
 */
async function write(ctx, caller, status, tableName, change, params, items) {
  if (!prefers(ctx, 'return=representation')) {
    await run(ctx, caller, (q) => q(change, params.values));
    return noContent(ctx, status === 201 ? 201 : 204);
  }
  const columns = selectList(ctx.schema, tableName, items, '_t0').join(', ');
  const sql = `with _changed as (${change} returning _t0.*) ${answerOf(`select ${columns} from _changed _t0`)}`;
  const result = await run(ctx, caller, async (q) => {
    const [row] = await q(sql, params.values);
    checkSingle(ctx, row);
    return row;
  });
  answer(ctx, status, result);
}

async function insertRows(ctx) {
  const { tableName, table, caller, parts, params } = tableRequest(ctx, 'content-profile');
  const input = await readJsonBody(ctx.req);
  const rows = Array.isArray(input) ? input : [input];
  const columns = bodyColumns(tableName, table, rows).map(quote).join(', ');
  const change =
    `insert into public.${quote(tableName)} as _t0 (${columns}) ` +
    `select ${columns} from json_populate_recordset(null::public.${quote(tableName)}, ${params.add(JSON.stringify(rows))}::json)`;
  await write(ctx, caller, 201, tableName, change, params, parts.items);
}

async function patchRows(ctx) {
  const request = tableRequest(ctx, 'content-profile');
  const { tableName, table, caller, parts, params } = request;
  const values = await readJsonBody(ctx.req);
  if (Array.isArray(values)) throw new RestError(400, 'PGRST102', 'The body must be a JSON object');
  const columns = bodyColumns(tableName, table, [values]);
  if (columns.length === 0) {
    // Nothing to change: the rows the filters reach are answered as they are.
    return prefers(ctx, 'return=representation') ? answerRead(ctx, request) : noContent(ctx, 204);
  }
  const body = params.add(JSON.stringify(values));
  const set = columns.map((column) => `${quote(column)} = _v.${quote(column)}`).join(', ');
  const change =
    `update public.${quote(tableName)} _t0 set ${set} ` +
    `from (select * from json_populate_record(null::public.${quote(tableName)}, ${body}::json)) _v` +
    whereClause(tableName, table, parts.filters, params, '_t0');
  await write(ctx, caller, 200, tableName, change, params, parts.items);
}

async function deleteRows(ctx) {
  const { tableName, table, caller, parts, params } = tableRequest(ctx, 'content-profile');
  const change = `delete from public.${quote(tableName)} _t0${whereClause(tableName, table, parts.filters, params, '_t0')}`;
  await write(ctx, caller, 200, tableName, change, params, parts.items);
}

// ---- procedures -------------------------------------------------------------------------

/** An argument as it goes to SQL: JSON values as their text, which PostgreSQL casts to the argument's type. */
function argumentValue(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

async function callProcedure(ctx) {
  checkProfile(ctx, 'content-profile');
  const name = ctx.params.name;
  const caller = callerFor(ctx);
  const args = (await readJsonBody(ctx.req)) ?? {};
  if (typeof args !== 'object' || Array.isArray(args)) throw new RestError(400, 'PGRST102', 'The body must be a JSON object');
  const procedure = ctx.schema.procedures.get(name);
  const keys = Object.keys(args);
  if (!procedure || keys.some((key) => !procedure.args.includes(key))) {
    throw new RestError(404, 'PGRST202', `Could not find the function public.${name}(${keys.join(', ')}) in the schema cache`);
  }
  const params = new Params();
  const call = `public.${quote(name)}(${keys.map((key) => `${quote(key)} := ${params.add(argumentValue(args[key]))}`).join(', ')})`;
  let sql;
  if (procedure.returnsSet) sql = `select coalesce(json_agg(_r), '[]')::text as body from ${call} _r`;
  else if (procedure.returnType === 'void') sql = `select 'null' as body from (select ${call}) _r`;
  else sql = `select coalesce(to_json(${call})::text, 'null') as body`;
  const [row] = await run(ctx, caller, (q) => q(sql, params.values));
  ctx.res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(row.body) });
  ctx.res.end(row.body);
}

export const routes = [
  { method: 'GET', path: '/rest/v1/:table', handler: getRows },
  { method: 'POST', path: '/rest/v1/:table', handler: insertRows },
  { method: 'PATCH', path: '/rest/v1/:table', handler: patchRows },
  { method: 'DELETE', path: '/rest/v1/:table', handler: deleteRows },
  { method: 'POST', path: '/rest/v1/rpc/:name', handler: callProcedure },
];
