// A list report read entry by entry: an entry that fails its check is left
// out and counted, so one malformed record never hides the rest.
//
//   const page = readEntries(report, isMemory);   // { entries, unreadable }
//   unreadableText(page.unreadable, "memory", "memories")  // "1 memory could not be read"
//   const long = await readEntriesInSlices(report, isMemory);   // the same, the page drawing between slices
import { inSlices } from "./slices";

export interface EntryPage<T> {
  entries: T[];
  /** Entries left out: they failed the check. */
  unreadable: number;
}

/** The entries that pass `check` (each through `shape`, when given), and how many did not. */
export function readEntries<T>(list: readonly unknown[], check: (entry: unknown) => entry is T): EntryPage<T>;
export function readEntries<T, U>(list: readonly unknown[], check: (entry: unknown) => entry is T, shape: (entry: T) => U): EntryPage<U>;
export function readEntries<T, U>(list: readonly unknown[], check: (entry: unknown) => entry is T, shape?: (entry: T) => U): EntryPage<T | U> {
  const entries: (T | U)[] = [];
  for (const entry of list) if (check(entry)) entries.push(shape ? shape(entry) : entry);
  return { entries, unreadable: list.length - entries.length };
}

/** `readEntries` for a long list: checked in slices, so the page draws between them. */
export async function readEntriesInSlices<T>(list: readonly unknown[], check: (entry: unknown) => entry is T): Promise<EntryPage<T>>;
export async function readEntriesInSlices<T, U>(list: readonly unknown[], check: (entry: unknown) => entry is T, shape: (entry: T) => U): Promise<EntryPage<U>>;
export async function readEntriesInSlices<T, U>(list: readonly unknown[], check: (entry: unknown) => entry is T, shape?: (entry: T) => U): Promise<EntryPage<T | U>> {
  const entries: (T | U)[] = [];
  await inSlices(list, (entry) => {
    if (check(entry)) entries.push(shape ? shape(entry) : entry);
  });
  return { entries, unreadable: list.length - entries.length };
}

/** "1 memory could not be read", "3 memories could not be read"; null for none. */
export function unreadableText(count: number, one: string, many: string): string | null {
  if (count <= 0) return null;
  return `${count} ${count === 1 ? one : many} could not be read`;
}
