// Small helpers shared by the command tables.
import { randomUUID } from 'node:crypto';
import { notFound } from '../args.js';

export const newId = () => randomUUID();

// Rows of the context a read is scoped to; rows without a context belong to all.
export function inContext(rows, ctx) {
  const id = ctx.contextId;
  return rows.filter((r) => r.contextId == null || r.contextId === id);
}

export function mustFind(rows, id, what) {
  const row = rows.find((r) => r.id === id);
  if (!row) throw notFound(`${what} not found: ${id}`);
  return row;
}

export const newestFirst = (key) => (a, b) => String(b[key] ?? '').localeCompare(String(a[key] ?? ''));

// Benchmarks of long lists set ORLIM_STANDIN_WHOLE_LISTS=1: every list answers
// all its rows whatever page the board asks for.
export const wholeLists = () => process.env.ORLIM_STANDIN_WHOLE_LISTS === '1';

export function limited(rows, limit) {
  return limit === undefined || wholeLists() ? rows : rows.slice(0, Math.max(0, limit));
}

export function countBy(rows, keyOf) {
  const counts = new Map();
  for (const row of rows) {
    const key = keyOf(row);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}
