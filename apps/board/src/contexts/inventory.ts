// Which reads a view makes for the current selection.
import { distinctEntries, isMultiContext } from "./directory";
import type { ContextEntry, ContextId, ContextInventory, ContextSelection, InventoryEntry } from "./types";

const unscoped: InventoryEntry = { contextId: null, store: null };

export function contextInventory(
  entries: readonly ContextEntry[],
  selection: ContextSelection,
  personal: string | null,
  loaded: boolean,
  nameOf: (store: ContextId) => string,
): ContextInventory {
  if (!isMultiContext(entries)) return { inventory: [unscoped], global: [unscoped], fanned: false, loaded, nameOf };
  if (selection.kind === "one") {
    const selected = selection.contextId;
    return {
      inventory: [{ contextId: selected, store: selected }],
      global: [{ contextId: selected, store: personal ?? selected }],
      fanned: false,
      loaded,
      nameOf,
    };
  }
  const ids = distinctEntries(entries).map((entry) => entry.tenantId);
  // The personal context is read first, so that its rows win ties when merged.
  const ordered = personal !== null && ids.includes(personal) ? [personal, ...ids.filter((id) => id !== personal)] : ids;
  return {
    inventory: ordered.map((id) => ({ contextId: id, store: id })),
    global: personal !== null ? [{ contextId: personal, store: personal }] : [unscoped],
    fanned: true,
    loaded,
    nameOf,
  };
}

/** A fanned inventory narrowed to one context, for a view's own context choice. */
export function inventoryForSelection(
  contextId: string | null | undefined,
  inventory: Pick<ContextInventory, "inventory" | "fanned">,
): readonly InventoryEntry[] {
  if (!inventory.fanned || contextId == null) return inventory.inventory;
  return [{ contextId, store: contextId }];
}

/** The reads an inventory asks for, as text: the same for equal inventories, so a read keyed on it restarts only when they change. */
export const inventoryKey = (inventory: Pick<ContextInventory, "inventory" | "global" | "fanned">): string =>
  JSON.stringify([inventory.fanned, inventory.inventory, inventory.global]);
