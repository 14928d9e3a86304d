// What views read of the context directory.
import { useContext, useEffect, useMemo, useRef } from "react";
import { ContextDirectoryContext, emptyContextDirectory, type ContextDirectory } from "./ContextDirectoryProvider";
import { contextInventory } from "./inventory";
import { contextName } from "./names";
import type { ContextId, ContextInventory, GlobalRule, WriteTargetDecision } from "./types";
import { writeTargetFor } from "./write-target";

export function useContextSelection(): ContextDirectory {
  return useContext(ContextDirectoryContext) ?? emptyContextDirectory;
}

export function useContextInventory(): ContextInventory {
  const { entries, names, selection, personalContextId, loaded } = useContextSelection();
  return useMemo(
    () => contextInventory(entries, selection, personalContextId, loaded, (store: ContextId) => contextName(store, names)),
    [entries, names, selection, personalContextId, loaded],
  );
}

export interface SelectedContext {
  selected: string | null;
  /** Where global records of the selected context live: the personal context, else the selected one. */
  global: string | null;
  loaded: boolean;
}

export function useSelectedContext(): SelectedContext {
  const { selectedContextId, personalContextId, loaded } = useContextSelection();
  return {
    selected: selectedContextId,
    global: selectedContextId === null ? null : (personalContextId ?? selectedContextId),
    loaded,
  };
}

/** Calls `callback` whenever the selected context changes, not on mount. */
export function useOnContextChange(callback: () => void): void {
  const { selectedContextId } = useContextSelection();
  const latest = useRef(callback);
  const previous = useRef(selectedContextId);
  useEffect(() => {
    latest.current = callback;
  });
  useEffect(() => {
    if (previous.current === selectedContextId) return;
    previous.current = selectedContextId;
    latest.current();
  }, [selectedContextId]);
}

export function useWriteTarget(scope: string, globalRule: GlobalRule): WriteTargetDecision {
  const { multiContext, selectedContextId, personalContextId } = useContextSelection();
  return useMemo(
    () => writeTargetFor({ multiContext, selected: selectedContextId, personal: personalContextId, scope, globalRule }),
    [multiContext, selectedContextId, personalContextId, scope, globalRule],
  );
}
