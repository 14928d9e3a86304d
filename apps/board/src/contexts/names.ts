// Display names and select options of contexts.
import { distinctEntries, personalContextIdOf } from "./directory";
import type { ContextEntry, ContextId, ContextRole } from "./types";

export const unassignedContextName = "Unassigned";
/** A context the user no longer belongs to. */
export const formerContextName = "Former context";

export function contextName(id: ContextId, names: ReadonlyMap<string, string>): string {
  if (id === null) return unassignedContextName;
  return names.get(id) ?? formerContextName;
}

export interface ContextOption {
  contextId: string;
  label: string;
}

const roleText: Record<ContextRole, string> = { owner: "owner", admin: "admin", user: "member" };

const shortId = (id: string) => id.slice(0, 8);

/** One option per context, sorted by label; equal labels are told apart by the start of the id. */
export function contextOptions(entries: readonly ContextEntry[], names: ReadonlyMap<string, string>): ContextOption[] {
  const personal = personalContextIdOf(entries);
  const options = distinctEntries(entries).map((entry) => {
    const name = contextName(entry.tenantId, names);
    const role = entry.tenantId !== personal && entry.role ? ` (${roleText[entry.role]})` : "";
    return { contextId: entry.tenantId, label: `${name}${role}` };
  });
  const counts = new Map<string, number>();
  for (const option of options) counts.set(option.label, (counts.get(option.label) ?? 0) + 1);
  return options
    .map((option) =>
      (counts.get(option.label) ?? 0) > 1 ? { ...option, label: `${option.label} · ${shortId(option.contextId)}` } : option,
    )
    .sort((a, b) => a.label.localeCompare(b.label));
}

/** The options, and first an option for `id` when a record names a context that is not listed. */
export function contextOptionsWith(
  entries: readonly ContextEntry[],
  id: string | null | undefined,
  names: ReadonlyMap<string, string>,
): ContextOption[] {
  const options = contextOptions(entries, names);
  if (!id || options.some((option) => option.contextId === id)) return options;
  return [{ contextId: id, label: contextName(id, names) }, ...options];
}

export function preferredContextId(options: readonly ContextOption[], id: string | null | undefined): string | null {
  if (id && options.some((option) => option.contextId === id)) return id;
  return options[0]?.contextId ?? null;
}

export function labelOr(id: string | null | undefined, map: ReadonlyMap<string, string>, fallback: string): string {
  if (!id) return fallback;
  return map.get(id) ?? fallback;
}
