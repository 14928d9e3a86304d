// Reading across contexts and merging the answers.
import { err, ok, toError, type Result } from "../bridge/result";
import { toastWarning } from "../ui/toast-store";
import { settleFewAtATime } from "../utils/few-at-a-time";
import type { ContextId, ContextInventory, InventoryEntry } from "./types";

export type NameOf = (store: ContextId) => string;

export interface ContextAnswer<T> {
  target: InventoryEntry;
  value: T;
}

export interface ContextFailure {
  target: InventoryEntry;
  error: Error;
}

export interface AcrossContexts<T> {
  answers: ContextAnswer<T>[];
  failures: ContextFailure[];
}

const failureText = (failure: ContextFailure, nameOf: NameOf) => `${nameOf(failure.target.store)}: ${failure.error.message}`;

/**
 * Runs the read once per entry, a few at a time. Some failures beside an answer
 * are handed back for the caller to warn about; only when every read failed
 * is the whole read an error.
 */
export async function readAcrossContexts<T, E = Error>(
  inventory: readonly InventoryEntry[],
  read: (contextId: ContextId) => Promise<Result<T, E>>,
  nameOf: NameOf,
): Promise<Result<AcrossContexts<T>>> {
  const settled = await settleFewAtATime(inventory, (target) => read(target.contextId));
  const answers: ContextAnswer<T>[] = [];
  const failures: ContextFailure[] = [];
  settled.forEach((outcome, i) => {
    const target = inventory[i] as InventoryEntry;
    if (outcome.status === "rejected") failures.push({ target, error: toError(outcome.reason) });
    else if (outcome.value.ok) answers.push({ target, value: outcome.value.value });
    else failures.push({ target, error: toError(outcome.value.error) });
  });
  if (answers.length > 0 || failures.length === 0) return ok({ answers, failures });
  const [first] = failures as [ContextFailure, ...ContextFailure[]];
  if (failures.length === 1) return err(first.error);
  return err(new Error(failures.map((f) => failureText(f, nameOf)).join("; "), { cause: first.error }));
}

/** The inventory as one text: reads keyed by it start over when the contexts read change. */

export function warnContextFailures(failures: readonly ContextFailure[], nameOf: NameOf): void {
  for (const failure of failures) toastWarning(failureText(failure, nameOf));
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
