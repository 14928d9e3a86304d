// Reading across contexts and merging the answers.
import { err, ok, toError, type Result } from "../bridge/result";
import { toastFailureCleared, toastFailureOnce } from "../ui/toast-store";
import { settleFewAtATime } from "../utils/few-at-a-time";
import type { ContextId, ContextInventory, InventoryEntry } from "./types";

export type NameOf = (store: ContextId) => string;

export interface ContextAnswer<T> {
  target: InventoryEntry;
  value: T;
  /** This context's read failed: `value` is its last good answer, kept (not refreshed). */
  stale?: true;
}

export interface ContextFailure {
  target: InventoryEntry;
  error: Error;
}

export interface AcrossContexts<T> {
  /** In inventory order; a failed context whose last answer was kept is among them, marked `stale`. */
  answers: ContextAnswer<T>[];
  failures: ContextFailure[];
}

const failureText = (failure: ContextFailure, nameOf: NameOf) => `${nameOf(failure.target.store)}: ${failure.error.message}`;
const sameTarget = (a: InventoryEntry, b: InventoryEntry) => a.contextId === b.contextId && a.store === b.store;

/**
 * Runs the read once per entry, a few at a time. A context that fails keeps
 * its answer from `kept` (the last read of the same query), marked stale, so
 * rows and what is open under them stay; its failure is handed back for the
 * caller to say. Only when every read failed is the whole read an error.
 */
export async function readAcrossContexts<T, E = Error>(
  inventory: readonly InventoryEntry[],
  read: (contextId: ContextId) => Promise<Result<T, E>>,
  nameOf: NameOf,
  kept: readonly ContextAnswer<T>[] = [],
): Promise<Result<AcrossContexts<T>>> {
  const settled = await settleFewAtATime(inventory, (target) => read(target.contextId));
  const answers: ContextAnswer<T>[] = [];
  const failures: ContextFailure[] = [];
  let answered = 0;
  settled.forEach((outcome, i) => {
    const target = inventory[i] as InventoryEntry;
    let error: Error;
    if (outcome.status === "rejected") error = toError(outcome.reason);
    else if (!outcome.value.ok) error = toError(outcome.value.error);
    else {
      answered += 1;
      answers.push({ target, value: outcome.value.value });
      return;
    }
    failures.push({ target, error });
    const last = kept.find((answer) => sameTarget(answer.target, target));
    if (last !== undefined) answers.push({ target, value: last.value, stale: true });
  });
  if (answered > 0 || failures.length === 0) return ok({ answers, failures });
  const [first] = failures as [ContextFailure, ...ContextFailure[]];
  if (failures.length === 1) return err(first.error);
  return err(new Error(failures.map((f) => failureText(f, nameOf)).join("; "), { cause: first.error }));
}

/**
 * One warning toast per failed context, "<context name>: <message>", said once
 * per `source` (the read, as "library list") until that context answers again
 * or fails otherwise.
 */
export function warnContextFailures(source: string, read: AcrossContexts<unknown>, nameOf: NameOf): void {
  for (const failure of read.failures) toastFailureOnce(`${source} in ${String(failure.target.store)}`, failureText(failure, nameOf));
  for (const answer of read.answers) if (answer.stale === undefined) toastFailureCleared(`${source} in ${String(answer.target.store)}`);
}

/** The rows shown as one answer per target that has any: what a context failing on the next read of the same query keeps. */
export function answersOfRows<T>(targets: readonly InventoryEntry[], rows: readonly T[], storeOf: (row: T) => ContextId): ContextAnswer<T[]>[] {
  return targets.flatMap((target) => {
    const own = rows.filter((row) => storeOf(row) === target.store);
    return own.length === 0 ? [] : [{ target, value: own }];
  });
}

/** What a view says beside its rows for each failed context: its rows are the last good ones, or it has none. */
export function contextFailureLines(read: AcrossContexts<unknown>, nameOf: NameOf): string[] {
  return read.failures.map((failure) => {
    const kept = read.answers.some((answer) => answer.stale && sameTarget(answer.target, failure.target));
    return kept ? `${nameOf(failure.target.store)}: not refreshed, showing its last rows: ${failure.error.message}` : failureText(failure, nameOf);
  });
}

export interface MergedRows<T> {
  rows: T[];
  /** Each kept row's key to the context it came from. */
  contextOf: Map<string, ContextId>;
}

/** The answers' rows in inventory order; a key seen again keeps its first row. */
export function mergeContextRows<T>(
  answers: readonly ContextAnswer<readonly T[]>[],
  keyOf: (row: T) => string,
  compare?: (a: T, b: T) => number,
): MergedRows<T> {
  const rows: T[] = [];
  const contextOf = new Map<string, ContextId>();
  for (const answer of answers)
    for (const row of answer.value) {
      const key = keyOf(row);
      if (contextOf.has(key)) continue;
      contextOf.set(key, answer.target.store);
      rows.push(row);
    }
  if (compare) rows.sort(compare);
  return { rows, contextOf };
}

export function mergeTopByScore<T>(
  answers: readonly ContextAnswer<readonly T[]>[],
  keyOf: (row: T) => string,
  scoreOf: (row: T) => number,
  n: number,
): MergedRows<T> {
  const merged = mergeContextRows(answers, keyOf, (a, b) => scoreOf(b) - scoreOf(a));
  const rows = merged.rows.slice(0, Math.max(0, n));
  const contextOf = new Map<string, ContextId>();
  for (const row of rows) {
    const key = keyOf(row);
    contextOf.set(key, merged.contextOf.get(key) ?? null);
  }
  return { rows, contextOf };
}

const descending = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

/** Newest first by `createdAt` (as text), then by id. */
export function byNewest(a: { createdAt: string; id: string }, b: { createdAt: string; id: string }): number {
  return descending(a.createdAt, b.createdAt) || descending(a.id, b.id);
}

export function rowCountByContext(
  inventory: readonly InventoryEntry[],
  contextOf: ReadonlyMap<string, ContextId>,
): Map<ContextId, number> {
  const perStore = new Map<ContextId, number>();
  for (const store of contextOf.values()) perStore.set(store, (perStore.get(store) ?? 0) + 1);
  return new Map(inventory.map((entry) => [entry.contextId, perStore.get(entry.store) ?? 0]));
}

export interface ContextGroup<T> {
  label: string | null;
  items: T[];
}

/** Rows grouped under their context's name when the read was fanned out. */
export function groupByContext<T>(
  rows: readonly T[],
  storeOf: (row: T) => ContextId,
  inventory: Pick<ContextInventory, "inventory" | "fanned">,
  nameOf: NameOf,
): ContextGroup<T>[] {
  if (rows.length === 0) return [];
  if (!inventory.fanned) return [{ label: null, items: [...rows] }];
  const groups = new Map<string, T[]>();
  for (const entry of inventory.inventory) if (!groups.has(nameOf(entry.store))) groups.set(nameOf(entry.store), []);
  for (const row of rows) {
    const label = nameOf(storeOf(row));
    let items = groups.get(label);
    if (!items) groups.set(label, (items = []));
    items.push(row);
  }
  return [...groups].filter(([, items]) => items.length > 0).map(([label, items]) => ({ label, items }));
}

export interface ProjectLike {
  id: string;
  name: string;
}

/** Project id to its text, followed by its context's name when the read was fanned out. */
export function projectLabelMap<P extends ProjectLike>(
  projects: readonly P[],
  contextOf: ReadonlyMap<string, ContextId>,
  nameOf: NameOf,
  fanned: boolean,
  textOf: (project: P) => string = (project) => project.name,
): Map<string, string> {
  return new Map(
    projects.map((p) => [p.id, fanned ? `${textOf(p)} · ${nameOf(contextOf.get(p.id) ?? null)}` : textOf(p)]),
  );
}

export function projectNameMap(projects: readonly ProjectLike[]): Map<string, string> {
  return new Map(projects.map((p) => [p.id, p.name]));
}

export function chunk<T>(items: readonly T[], size: number): T[][] {
  if (!(size >= 1)) throw new Error(`chunk: size must be at least 1, got ${size}`);
  const chunks: T[][] = [];
  for (let i = 0; i < items.length; i += size) chunks.push(items.slice(i, i + size));
  return chunks;
}

type Settled = PromiseSettledResult<Result<unknown, unknown>>;

const succeeded = (s: Settled | undefined) => s?.status === "fulfilled" && s.value.ok;

export function countFailed(settled: readonly Settled[]): number {
  return settled.filter((s) => !succeeded(s)).length;
}

export function keepSucceeded<T>(items: readonly T[], settled: readonly Settled[]): T[] {
  return items.filter((_, i) => succeeded(settled[i]));
}
