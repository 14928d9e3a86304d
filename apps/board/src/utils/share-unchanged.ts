import { inSlices } from "./slices";

type Plain = Record<string, unknown>;

const isPlain = (v: unknown): v is Plain =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;
const shareDepth = 64;
const idOf = (v: unknown): unknown => (isPlain(v) ? v.id : undefined);

/**
 * `next` with every part that equals the same part of `previous` replaced by
 * the previous object, and `previous` itself when nothing differs: a reload
 * that brings the same data then changes no identity, so memoised rows and
 * state setters skip it. List items carrying an `id` are matched by id, others
 * by position.
 */
export function shareUnchanged<T>(previous: unknown, next: T, depth = 0): T {
  // Past this depth the new parts are kept as they came (no stack for a report nested without end).
  if (Object.is(previous, next) || depth > shareDepth) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    const byId = new Map<unknown, unknown>();
    for (const item of previous) if (idOf(item) !== undefined) byId.set(idOf(item), item);
    let same = previous.length === next.length;
    const shared = next.map((item: unknown, i) => {
      const id = idOf(item);
      const kept = shareUnchanged(id !== undefined ? byId.get(id) : previous[i], item, depth + 1);
      if (kept !== previous[i]) same = false;
      return kept;
    });
    return (same ? previous : shared) as T;
  }
  if (isPlain(next)) {
    if (!isPlain(previous)) return next;
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(previous).length;
    const shared: Plain = {};
    for (const key of keys) {
      const kept = shareUnchanged(previous[key], next[key], depth + 1);
      if (kept !== previous[key] || !(key in previous)) same = false;
      shared[key] = kept;
    }
    return (same ? previous : shared) as T;
  }
  return next;
}

// Lists at least this long, at the value's top or one level down, are compared in slices.
const longList = 500;

/** Whether the value holds a list long enough to compare in slices (at its top or one level down). */
export function holdsLongList(value: unknown): boolean {
  if (Array.isArray(value)) return value.length >= longList;
  return isPlain(value) && Object.values(value).some((v) => Array.isArray(v) && v.length >= longList);
}

/**
 * `shareUnchanged` for a value that may hold a long list (a whole report):
 * the list's items are compared in slices, the page drawing between them, so
 * a reload of thousands of unchanged rows is no long task. Same answer.
 */
export async function shareUnchangedInSlices<T>(previous: unknown, next: T, depth = 0): Promise<T> {
  if (depth > 1 || Object.is(previous, next)) return shareUnchanged(previous, next, depth);
  if (Array.isArray(next) && Array.isArray(previous) && next.length >= longList) {
    const byId = new Map<unknown, unknown>();
    for (const item of previous) if (idOf(item) !== undefined) byId.set(idOf(item), item);
    let same = previous.length === next.length;
    const shared = await inSlices(next as unknown[], (item, i) => {
      const id = idOf(item);
      const kept = shareUnchanged(id !== undefined ? byId.get(id) : previous[i], item, depth + 1);
      if (kept !== previous[i]) same = false;
      return kept;
    });
    return (same ? previous : shared) as T;
  }
  if (isPlain(next) && isPlain(previous)) {
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(previous).length;
    const shared: Plain = {};
    for (const key of keys) {
      const kept = await shareUnchangedInSlices(previous[key], next[key], depth + 1);
      if (kept !== previous[key] || !(key in previous)) same = false;
      shared[key] = kept;
    }
    return (same ? previous : shared) as T;
  }
  return shareUnchanged(previous, next, depth);
}
