import { createContext, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorMessage, failWith, type Result } from "../bridge/result";
import { useRefreshOnFocus } from "../utils/refresh-on-focus";
import {
  contextNames,
  defaultEntryOf,
  isMultiContext,
  personalContextIdOf,
  readContextDirectory,
  readStoredSelection,
  resolveSelection,
  sameEntries,
  selectionNeedsList,
  selectionText,
  storeSelection,
} from "./directory";
import type { ContextEntry, ContextSelection } from "./types";

export interface ContextDirectory {
  entries: readonly ContextEntry[];
  names: ReadonlyMap<string, string>;
  multiContext: boolean;
  defaultEntry: ContextEntry | null;
  selection: ContextSelection;
  /** The id when one context is selected, else null. */
  selectedContextId: string | null;
  personalContextId: string | null;
  /** False only while a stored single-context choice waits for the first list. */
  loaded: boolean;
  setSelection: (selection: ContextSelection) => void;
  refresh: () => Promise<void>;
}

const all: ContextSelection = { kind: "all" };

/** What every hook answers outside a provider: one unnamed context, nothing to choose. */
export const emptyContextDirectory: ContextDirectory = {
  entries: [],
  names: new Map(),
  multiContext: false,
  defaultEntry: null,
  selection: all,
  selectedContextId: null,
  personalContextId: null,
  loaded: true,
  setSelection: () => {},
  refresh: async () => {},
};

export const ContextDirectoryContext = createContext<ContextDirectory | null>(null);

export interface ContextDirectoryProviderProps {
  /** Focus re-reads happen at most this often. */
  minRereadMs?: number;
  /** Replaces the program run that lists the contexts. */
  read?: () => Promise<Result<ContextEntry[]>>;
  children?: ReactNode;
}

export function ContextDirectoryProvider({ minRereadMs = 30000, read = readContextDirectory, children }: ContextDirectoryProviderProps) {
  const [entries, setEntries] = useState<readonly ContextEntry[]>([]);
  const [listRead, setListRead] = useState(false);
  const [stored, setStored] = useState(readStoredSelection);
  const current = useRef<readonly ContextEntry[]>([]);
  const failing = useRef(false);
  const latestRead = useRef(0);
  const reader = useRef(read);
  useLayoutEffect(() => {
    reader.current = read;
  });

  const refresh = useCallback(async () => {
    const n = ++latestRead.current;
    const result = await reader.current().catch((error: unknown) => failWith(errorMessage(error), error));
    if (n !== latestRead.current) return;
    if (result.ok) {
      failing.current = false;
      // An identical list must not re-render consumers, or every view would read again.
      if (!sameEntries(current.current, result.value)) {
        current.current = result.value;
        setEntries(result.value);
      }
    } else if (!failing.current) {
      // The first failure of a run of failures is enough; the old list stays.
      failing.current = true;
      console.warn(`[board] context directory unavailable: ${result.error.message}`);
    }
    setListRead(true);
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  useRefreshOnFocus(() => void refresh(), minRereadMs);

  const setSelection = useCallback((selection: ContextSelection) => {
    storeSelection(selection);
    setStored(selectionText(selection));
  }, []);

  const value = useMemo<ContextDirectory>(() => {
    const selection = resolveSelection(stored, entries);
    return {
      entries,
      names: contextNames(entries),
      multiContext: isMultiContext(entries),
      defaultEntry: defaultEntryOf(entries),
      selection,
      selectedContextId: selection.kind === "one" ? selection.contextId : null,
      personalContextId: personalContextIdOf(entries),
      loaded: listRead || !selectionNeedsList(stored),
      setSelection,
      refresh,
    };
  }, [entries, stored, listRead, setSelection, refresh]);

  return <ContextDirectoryContext.Provider value={value}>{children}</ContextDirectoryContext.Provider>;
}
