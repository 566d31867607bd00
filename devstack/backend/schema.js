// What the API layer knows of the database, read from its catalogue once the migrations
// are applied (as the hosted platform's API layer keeps a schema cache): the tables of the
// public schema with their columns, the foreign keys that embedding follows, and the
// procedures with their argument names. A new table or procedure in a migration is served
// without any change here. Only names found here ever reach SQL text, always quoted.

const COLUMNS = `
  select c.relname as table_name, a.attname as column_name
  from pg_class c
  join pg_namespace n on n.oid = c.relnamespace
  join pg_attribute a on a.attrelid = c.oid
  where n.nspname = 'public' and c.relkind in ('r', 'v', 'p') and a.attnum > 0 and not a.attisdropped
  order by c.relname, a.attnum`;

// Single-column foreign keys between two tables of the public schema.
const FOREIGN_KEYS = `
  select fc.relname as from_table, fa.attname as from_column, tc.relname as to_table, ta.attname as to_column
  from pg_constraint k
  join pg_class fc on fc.oid = k.conrelid
  join pg_class tc on tc.oid = k.confrelid
  join pg_attribute fa on fa.attrelid = k.conrelid and fa.attnum = k.conkey[1]
  join pg_attribute ta on ta.attrelid = k.confrelid and ta.attnum = k.confkey[1]
  where k.contype = 'f' and array_length(k.conkey, 1) = 1
    and fc.relnamespace = 'public'::regnamespace and tc.relnamespace = 'public'::regnamespace
  order by k.conname`;

const PROCEDURES = `
  select p.proname as name, p.proretset as returns_set, p.prorettype::regtype::text as return_type,
         coalesce(p.proargnames, '{}') as arg_names, coalesce(p.proargmodes::text[], '{}') as arg_modes,
         p.pronargs as arg_count
  from pg_proc p
  where p.pronamespace = 'public'::regnamespace and p.prokind = 'f'`;

const table = () => ({ columns: new Set(), relations: new Map() });

export async function loadSchema(db) {
  const tables = new Map();
  for (const row of await db.query(COLUMNS)) {
    if (!tables.has(row.table_name)) tables.set(row.table_name, table());
    tables.get(row.table_name).columns.add(row.column_name);
  }
  for (const fk of await db.query(FOREIGN_KEYS)) {
    const from = tables.get(fk.from_table);
    const to = tables.get(fk.to_table);
    if (!from || !to) continue;
    // Many-to-one: a row names its parent (organization_members → organizations).
    if (!from.relations.has(fk.to_table)) {
      from.relations.set(fk.to_table, { table: fk.to_table, many: false, local: fk.from_column, foreign: fk.to_column });
    }
    // One-to-many: a parent lists its children.
    if (!to.relations.has(fk.from_table)) {
      to.relations.set(fk.from_table, { table: fk.from_table, many: true, local: fk.to_column, foreign: fk.from_column });
    }
  }
  const procedures = new Map();
  for (const p of await db.query(PROCEDURES)) {
    const modes = p.arg_modes.length ? p.arg_modes : Array(p.arg_names.length).fill('i');
    const args = p.arg_names.filter((name, i) => name && (modes[i] === 'i' || modes[i] === 'b'));
    procedures.set(p.name, { name: p.name, args, returnsSet: p.returns_set, returnType: p.return_type });
  }
  return { tables, procedures };
}
