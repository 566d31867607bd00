// The backend stand-in's tables live in SQLite through sql.js (WebAssembly, no
// native build), in memory: every start begins empty.
import initSqlJs from 'sql.js';

let sqlPromise;

export async function openDatabase() {
  sqlPromise ??= initSqlJs();
  const SQL = await sqlPromise;
  const db = new SQL.Database();
  db.run('PRAGMA foreign_keys = ON');
  return db;
}
