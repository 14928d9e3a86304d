// A read in a component: `useRead` for a view's own read, `useReadStore` for a store several share.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { hashKey, lastOf, type Read, type ReadOptions, type Reader } from "./rules";
import { createReadStore, snapshotFor, type ReadStore, type ShownFor } from "./store";

/** A store's snapshot in a component, with its actions. */
export function useReadStore<T, N = never>(store: ReadStore<T, N>, shownFor?: ShownFor): Read<T, N> {
  const stored = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  const snapshot = shownFor === undefined ? stored : snapshotFor(stored, { key: store.keyOf(), page: store.pageOf() }, shownFor);
  const { state } = snapshot;
  return {
    ...snapshot,
    value: state.kind === "ready" ? state.value : null,
    last: lastOf(state),
    refresh: store.refresh,
    ask: store.ask,
    soon: store.soon,
    reset: store.reset,
  };
}

/** The read behind what a view shows; see the top of this file. */
export function useRead<T, E = Error, N = never>(read: Reader<T, E>, options: ReadOptions<T, E, N> = {}): Read<T, N> {
  const { enabled = true } = options;
  const key = hashKey(options.key);
  const page = typeof options.page === "number" ? String(options.page) : hashKey(options.page);
  const [store] = useState(() => createReadStore<T, E, N>(read, options));
  useLayoutEffect(() => {
    store.configure(read as Reader<T, unknown>, options as ReadOptions<T, unknown, N>);
  });
  useEffect(() => {
    if (!enabled) return;
    store.start(key, page);
    return () => store.stop();
  }, [store, key, page, enabled]);
  return useReadStore(store, { key, page, onKeyChange: options.onKeyChange });
}
