import { createContext, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ok, type Result } from "../bridge/result";
import { createReadStore, useReadStore, type Reader, type ReadOptions } from "../utils/reads";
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
const noEntries: readonly ContextEntry[] = [];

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
  const [stored, setStored] = useState(readStoredSelection);
  // A failed read keeps the old list; an identical list keeps its object, so
  // consumers do not re-render (or every view would read again).
  const failing = useRef(false);
  const reader: Reader<readonly ContextEntry[], Error> = async ({ previous }) => {
    const result = await read();
    // The first failure of a run of failures is enough.
    if (!result.ok && !failing.current) console.warn(`[board] context directory unavailable: ${result.error.message}`);
    failing.current = !result.ok;
    return result.ok && previous !== null && sameEntries(previous, result.value) ? ok(previous) : result;
  };
  const options: ReadOptions<readonly ContextEntry[], Error, never> = { focusMinMs: minRereadMs, share: false };
  const [store] = useState(() => createReadStore(reader, options));
  useLayoutEffect(() => store.configure(reader as Reader<readonly ContextEntry[], unknown>, options as ReadOptions<readonly ContextEntry[], unknown, never>));
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  const { state, last } = useReadStore(store);
  const entries = last ?? noEntries;
  const listRead = state.kind !== "loading";
  const { refresh } = store;

  const setSelection = useCallback((selection: ContextSelection) => {
    storeSelection(selection);
    setStored(selection);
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
