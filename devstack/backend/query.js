// The query string of a table request, in the forms the official client sends, read into
// plain data: the select list (columns, `*`, embedded relations), the filters, the order.
// Nothing here builds SQL; names are checked against the schema by the caller, values
// stay values. Every reader is one pass over its text and bounded, so a hostile URL costs
// no more than its length: a select list nested deeper than MAX_SELECT_DEPTH, or longer
// than MAX_SELECT_ITEMS items, is refused with 400.

export const MAX_SELECT_DEPTH = 8;
export const MAX_SELECT_ITEMS = 400;

export class QueryError extends Error {
  constructor(message) {
    super(message);
    this.code = 'PGRST100';
  }
}

const IDENTIFIER = /^[a-z_][a-z0-9_]*$/;

/**
 * The select list as a tree: [{kind: 'star'} | {kind: 'column', name} |
 * {kind: 'embed', name, inner, items}]. An empty list means `*`.
 */
export function parseSelect(raw) {
  const text = String(raw).replace(/\s+/g, '');
  const root = { items: [] };
  const stack = [root];
  let token = '';
  let count = 0;
  const fail = (why) => new QueryError(`failed to parse select parameter (${text.slice(0, 200)}): ${why}`);

  const flush = () => {
    if (token === '') return;
    if ((count += 1) > MAX_SELECT_ITEMS) throw fail(`more than ${MAX_SELECT_ITEMS} items`);
    if (token === '*') stack.at(-1).items.push({ kind: 'star' });
    else if (IDENTIFIER.test(token)) stack.at(-1).items.push({ kind: 'column', name: token });
    else throw fail(`"${token.slice(0, 60)}" is not a column name`);
    token = '';
  };

  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (ch === '(') {
      const head = /^([a-z_][a-z0-9_]*)(!inner)?$/.exec(token);
      if (!head) throw fail(`"${token.slice(0, 60)}" cannot be embedded`);
      if (stack.length > MAX_SELECT_DEPTH) throw fail(`embedding nested deeper than ${MAX_SELECT_DEPTH}`);
      if ((count += 1) > MAX_SELECT_ITEMS) throw fail(`more than ${MAX_SELECT_ITEMS} items`);
      const embed = { kind: 'embed', name: head[1], inner: Boolean(head[2]), items: [] };
      stack.at(-1).items.push(embed);
      stack.push(embed);
      token = '';
    } else if (ch === ')') {
      flush();
      if (stack.length === 1) throw fail('unbalanced ")"');
      const done = stack.pop();
      if (done.items.length === 0) done.items.push({ kind: 'star' });
      // Only "," or ")" may follow a closed embedding.
      if (i + 1 < text.length && text[i + 1] !== ',' && text[i + 1] !== ')') throw fail('text after ")"');
    } else if (ch === ',') {
      flush();
    } else {
      token += ch;
    }
  }
  flush();
  if (stack.length !== 1) throw fail('unbalanced "("');
  return root.items.length ? root.items : [{ kind: 'star' }];
}

/** Splits an `in.(…)` list at commas outside double quotes; quotes are removed. */
function splitList(text) {
  const items = [];
  let current = '';
  let quoted = false;
  let wasQuoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (ch === '\\' && quoted && i + 1 < text.length) {
      current += text[(i += 1)];
    } else if (ch === '"') {
      quoted = !quoted;
      wasQuoted = true;
    } else if (ch === ',' && !quoted) {
      items.push(wasQuoted ? current : current.trim());
      current = '';
      wasQuoted = false;
    } else {
      current += ch;
    }
  }
  if (quoted) throw new QueryError(`failed to parse filter: unclosed quote in (${text.slice(0, 200)})`);
  if (current !== '' || wasQuoted || items.length) items.push(wasQuoted ? current : current.trim());
  return items;
}

// Operators the stand-in understands; a lookup without a prototype, so that "constructor"
// or "__proto__" are unknown operators and not inherited functions.
const COMPARISONS = Object.assign(Object.create(null), { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' });
const IS_VALUES = Object.assign(Object.create(null), { null: 'NULL', true: 'TRUE', false: 'FALSE', unknown: 'UNKNOWN' });

export const RESERVED_KEYS = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict', 'apikey']);

/**
 * One filter: {column, op: 'cmp', sign, value} | {column, op: 'is', value: 'NULL'|…} |
 * {column, op: 'in', values}; `not` negates it.
 */
export function parseFilter(column, raw) {
  const text = String(raw);
  const fail = () => new QueryError(`failed to parse filter (${text.slice(0, 200)})`);
  let rest = text;
  let not = false;
  if (rest.startsWith('not.')) {
    not = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw fail();
  const op = rest.slice(0, dot);
  const value = rest.slice(dot + 1);
  if (Object.hasOwn(COMPARISONS, op)) return { column, op: 'cmp', sign: COMPARISONS[op], value, not };
  if (op === 'is') {
    const known = IS_VALUES[value.toLowerCase()];
    if (!known) throw fail();
    return { column, op: 'is', value: known, not };
  }
  if (op === 'in') {
    const list = /^\((.*)\)$/s.exec(value);
    if (!list) throw fail();
    return { column, op: 'in', values: splitList(list[1]), not };
  }
  throw fail();
}

/** Every filter of the query: one key per column, a repeated key filters twice. */
export function parseFilters(query) {
  const filters = [];
  for (const [key, raw] of Object.entries(query)) {
    if (RESERVED_KEYS.has(key)) continue;
    for (const text of Array.isArray(raw) ? raw : [raw]) filters.push(parseFilter(key, text));
  }
  return filters;
}

const DIRECTIONS = Object.assign(Object.create(null), {
  asc: ['direction', 'ASC'],
  desc: ['direction', 'DESC'],
  nullsfirst: ['nulls', 'NULLS FIRST'],
  nullslast: ['nulls', 'NULLS LAST'],
});

/** [{column, direction, nulls}] of `order=col.desc.nullslast,other`. */
export function parseOrder(text) {
  if (text === undefined || text === '') return [];
  return String(text)
    .split(',')
    .map((term) => {
      const [column, ...modifiers] = term.trim().split('.');
      if (!IDENTIFIER.test(column)) throw new QueryError(`failed to parse order (${String(text).slice(0, 200)})`);
      const out = { column, direction: '', nulls: '' };
      for (const modifier of modifiers) {
        const known = DIRECTIONS[modifier];
        if (!known) throw new QueryError(`failed to parse order (${String(text).slice(0, 200)})`);
        out[known[0]] = known[1];
      }
      return out;
    });
}

/** A whole number from `limit`/`offset`, or null when absent. */
export function parseCount(name, text) {
  if (text === undefined) return null;
  if (!/^\d{1,9}$/.test(String(text))) throw new QueryError(`failed to parse ${name} (${String(text).slice(0, 40)})`);
  return Number(text);
}

export function isIdentifier(name) {
  return IDENTIFIER.test(name);
}
