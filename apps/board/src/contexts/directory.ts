// The context directory: reading the tool's list of contexts and what the
// rest of the interface derives from it.
import type { CliResult } from "../bridge/cli-result";
import { readLocal, writeLocal } from "../utils/local-storage";
import { hasBooleans, hasStrings, isObject } from "../bridge/guards";
import { decodeCliReportArray } from "../cli/report";
import type { Result } from "../bridge/result";
import { runCli } from "../cli/run";
import type { ContextEntry, ContextSelection } from "./types";

const roles: readonly unknown[] = ["owner", "admin", "user"];

export function isContextEntry(value: unknown): value is ContextEntry {
  if (!isObject(value) || !hasStrings(value, "tenantId") || !hasBooleans(value, "default")) return false;
  if (!Object.hasOwn(value, "tenantName") || (value.tenantName !== null && typeof value.tenantName !== "string")) return false;
  if (Object.hasOwn(value, "role") && !roles.includes(value.role)) return false;
  if (Object.hasOwn(value, "personal") && typeof value.personal !== "boolean") return false;
  return true;
}

export const contextListArgs: readonly string[] = ["context", "list", "--json"];

export type ContextListRun = (app: string, args: readonly string[]) => Promise<CliResult>;

/** One unscoped run of `orlim context list --json`; one bad entry refuses the whole list. */
export async function readContextDirectory(run: ContextListRun = runCli): Promise<Result<ContextEntry[]>> {
  return decodeCliReportArray(await run("orlim", contextListArgs), isContextEntry, "orlim context list");
}

/** The entries by id, in list order; a repeated id keeps its first entry. */
export function distinctEntries(entries: readonly ContextEntry[]): ContextEntry[] {
  const seen = new Set<string>();
  const distinct: ContextEntry[] = [];
  for (const entry of entries) {
    if (seen.has(entry.tenantId)) continue;
    seen.add(entry.tenantId);
    distinct.push(entry);
  }
  return distinct;
}

export const personalContextName = "Personal";
export const unnamedContextName = "Unnamed team";

export function displayName(entry: ContextEntry): string {
  if (entry.personal === true) return personalContextName;
  return entry.tenantName ?? unnamedContextName;
}

export function contextNames(entries: readonly ContextEntry[]): ReadonlyMap<string, string> {
  return new Map(distinctEntries(entries).map((entry) => [entry.tenantId, displayName(entry)]));
}

export function isMultiContext(entries: readonly ContextEntry[]): boolean {
  return distinctEntries(entries).length >= 2;
}

export function defaultEntryOf(entries: readonly ContextEntry[]): ContextEntry | null {
  return distinctEntries(entries).find((entry) => entry.default) ?? null;
}

export function personalContextIdOf(entries: readonly ContextEntry[]): string | null {
  return distinctEntries(entries).find((entry) => entry.personal === true)?.tenantId ?? null;
}

/** Same entries in the same order: a re-read that changes nothing. */
export function sameEntries(a: readonly ContextEntry[], b: readonly ContextEntry[]): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

// A selection as text, for storage and the filter's option values: "all", or
// the context id; an id that would read as something else ("all", "", or one
// starting with a quote) is JSON-quoted.

const quotedId = (id: string) => id === "all" || id === "" || id.startsWith('"');

export function selectionText(selection: ContextSelection): string {
  if (selection.kind === "all") return "all";
  return quotedId(selection.contextId) ? JSON.stringify(selection.contextId) : selection.contextId;
}

export function selectionOfText(text: string): ContextSelection {
  if (text === "all") return { kind: "all" };
  if (text.startsWith('"')) {
    try {
      const id: unknown = JSON.parse(text);
      if (typeof id === "string") return { kind: "one", contextId: id };
    } catch {
      // Not a quoted id: taken as it stands below.
    }
  }
  return { kind: "one", contextId: text };
}

export const contextFilterKey = "board:context-filter";

export function readStoredSelection(): ContextSelection | null {
  const text = readLocal(contextFilterKey);
  return text === null ? null : selectionOfText(text);
}

/** Storage that refuses the write leaves the choice for this session only. */
export function storeSelection(selection: ContextSelection): void {
  writeLocal(contextFilterKey, selectionText(selection));
}

/**
 * The stored choice against the current list. An id that is not listed gives
 * "all" without being forgotten: it applies again once the context is back.
 */
export function resolveSelection(stored: ContextSelection | null, entries: readonly ContextEntry[]): ContextSelection {
  if (stored === null || stored.kind === "all" || !isMultiContext(entries)) return { kind: "all" };
  const { contextId } = stored;
  return entries.some((entry) => entry.tenantId === contextId) ? stored : { kind: "all" };
}

/** A stored single context has to wait for the list before views may read. */
export function selectionNeedsList(stored: ContextSelection | null): boolean {
  return stored?.kind === "one";
}
