// The operator's contexts as the command-line tool lists them, and what views
// derive from them.

export type ContextRole = "owner" | "admin" | "user";

/** One context the user belongs to; `tenantId` is what runs get as ORLIM_CONTEXT. */
export interface ContextEntry {
  tenantId: string;
  tenantName: string | null;
  default: boolean;
  role?: ContextRole;
  personal?: boolean;
}

/** "All contexts", or one of them. */
export type ContextSelection = { kind: "all" } | { kind: "one"; contextId: string };

/** Context ids; null is "no context": an unscoped read, or a row of no context. */
export type ContextId = string | null;

/** One read a view makes: scoped to `contextId`, answering rows owned by `store`. */
export interface InventoryEntry {
  contextId: ContextId;
  store: ContextId;
}

export interface ContextInventory {
  inventory: readonly InventoryEntry[];
  global: readonly InventoryEntry[];
  fanned: boolean;
  loaded: boolean;
  nameOf: (store: ContextId) => string;
}

/** Where a new record will be saved. */
export type WriteTargetDecision =
  | { kind: "unshown" }
  | { kind: "pick" }
  | { kind: "refused" }
  | { kind: "context"; contextId: string; note?: "review" };

export type GlobalRule = "none" | "refuse" | "reroute";
