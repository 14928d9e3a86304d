// What a view shows from a read, and the one rule for loading and refreshing it.
//
//   const runs = useRead(({ previous }) => client.list(query), { key: ["runs", query] });
//
// - state is "loading", then "ready" with the value, or "failed" with the
//   first read's message (offer a retry: call `refresh`).
// - A background refresh that fails keeps the last good value and sets
//   `refreshError` (show <RefreshNote>); the next good read clears it. As the
//   state stays "ready", whatever the view has open under it stays mounted.
// - `named` maps a failure to a state the view names (daemon not running, not
//   installed): it is shown as "named" even over a last good value, which it
//   keeps as `last`.
// - One read at a time: `refresh()` while a read is out runs exactly one more
//   read after it; its promise settles once a read started after the call has
//   landed. `ask()` is the same for a read the operator asked for, and
//   `askedReading` is true until it lands (the busy button).
// - `key` names the query (a string or an array, hashed once). A new key drops
//   the answer of any read already out, then starts over at "loading", or
//   (`onKeyChange: "keep"`) keeps the shown value, marked `placeholder`, until
//   the new key's answer lands. An older key's answer is never drawn.
// - `page` names the page of the same query ("Load more"): a new page drops
//   what is out like a new key, but always keeps the shown value (marked
//   `placeholder`, `askedReading` for the busy button) until its answer lands;
//   the read gets that value as `previous` to add the page to.
// - A view shown again (its effects re-run) reads again under what it shows
//   (`readOnReturn: false`: keeps its answer, for reads run only by a change).
//   Nothing lands while a view is hidden or after it unmounts.
// - Each read gets the previous value; unchanged parts of a new value keep the
//   previous objects, so rows and panels under them draw nothing new.
// - When to read again: `pollMs` (a number, or one from the value: null is no
//   poll; none while the window is hidden unless `pollWhileHidden`),
//   `focusMinMs` (the window coming back, at most that often) and `soon(ms)`
//   for events (a burst in `ms` gives one read).
// - `createReadStore` is the same without React, for a provider whose read
//   several views share (`useReadStore`).
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { shareUnchanged } from "./share-unchanged";

/** A read's answer: the shape of the clients' results. */
export type ReadAnswer<T, E = Error> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: E };

/** The named state, only for reads that have names. */
type NamedState<T, N> = [N] extends [never] ? never : { kind: "named"; named: N; message: string; last: T | null };

export type ReadState<T, N = never> =
  | { kind: "loading" }
  | { kind: "failed"; message: string }
  | NamedState<T, N>
  | { kind: "ready"; value: T; refreshError: string | null };

/** What names a query: a text, or an array of plain values. */
export type ReadKey = string | readonly unknown[];

/** What a read is told. */
export interface ReadContext<T> {
  /** The last good value shown (for this key, or the one kept over a key change). */
  previous: T | null;
  /** The operator asked for this read (a button, a changed filter), not a tick or an event. */
  asked: boolean;
}

export type Reader<T, E> = (context: ReadContext<T>) => Promise<ReadAnswer<T, E>>;

export interface ReadOptions<T, E, N> {
  /** Names the query; reads for another key drop the older key's answers. */
  key?: ReadKey;
  /** On a key change: start over at loading (default), or keep the shown value until the new answer. */
  onKeyChange?: "restart" | "keep";
  /** The page of the query (a count, a cursor): a change keeps the shown value until the new page's answer. */
  page?: ReadKey | number;
  /** False: hold the first read (and every refresh) until it turns true. */
  enabled?: boolean;
  /** A failure the view names a state for; null leaves it a plain failure. */
  named?: (error: E) => N | null;
  /** The text of a failure; default its `message`, else the value as text. */
  message?: (error: E) => string;
  /** Called with each good value as it lands (not while stopped). */
  onValue?: (value: T) => void;
  /** Read again this long after each answer; from the value shown (and the state), null for none. */
  pollMs?: number | null | ((value: T | null, state: ReadState<T, N>) => number | null);
  /** Keep polling while the window is hidden. */
  pollWhileHidden?: boolean;
  /** Read again when the window comes back (focus, shown), at most once in this many ms. */
  focusMinMs?: number | null;
  /** False: a view shown again keeps its answer and does not read again (reads that run only when their query changes). */
  readOnReturn?: boolean;
  /** Share unchanged objects of a new value with the previous one (default true). */
  share?: boolean;
}

/** Everything a store knows at one moment; a new object on every change. */
export interface ReadSnapshot<T, N = never> {
  state: ReadState<T, N>;
  /** A read is out. */
  reading: boolean;
  /** A read the operator asked for (or a key change) is out. */
  askedReading: boolean;
  /** The value shown belongs to the key before (kept over a key change). */
  placeholder: boolean;
}

export interface Read<T, N = never> extends ReadSnapshot<T, N> {
  /** The value on screen: the ready value, else null. */
  value: T | null;
  /** The last good value, also under a named state. */
  last: T | null;
  /** Read again in the background; one read at a time, a call during one owes exactly one more. */
  refresh: () => Promise<void>;
  /** A refresh the operator asked for: `askedReading` until it lands. */
  ask: () => Promise<void>;
  /** Read soon: the calls within `delayMs` of the last one give one read. */
  soon: (delayMs: number) => void;
  /** Start over at loading; what is out is dropped. */
  reset: () => Promise<void>;
}

const textOf = (error: unknown): string =>
  typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
    ? (error as { message: string }).message
    : String(error);

const lastOf = <T, N>(state: ReadState<T, N>): T | null =>
  state.kind === "ready" ? state.value : state.kind === "named" ? (state as { last: T | null }).last : null;

/** The state after an answer lands, from the state before it. */
export function nextReadState<T, E, N>(
  before: ReadState<T, N>,
  answer: ReadAnswer<T, E>,
  options: Pick<ReadOptions<T, E, N>, "named" | "message"> = {},
): ReadState<T, N> {
  if (answer.ok)
    return before.kind === "ready" && before.value === answer.value && before.refreshError === null ? before : { kind: "ready", value: answer.value, refreshError: null };
  const message = options.message ? options.message(answer.error) : textOf(answer.error);
  const named = options.named?.(answer.error) ?? null;
  if (named !== null) return { kind: "named", named, message, last: lastOf(before) } as NamedState<T, N>;
  if (before.kind === "ready") return before.refreshError === message ? before : { ...before, refreshError: message };
  if (before.kind === "failed" && before.message === message) return before;
  return { kind: "failed", message };
}

const sortedPlain = (value: unknown): unknown => {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return value;
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(value).sort()) out[k] = (value as Record<string, unknown>)[k];
  return out;
};

/** The one text of a key: arrays and objects as JSON, object fields in order. */
export function hashKey(key: ReadKey | undefined): string {
  if (key === undefined) return "";
  if (typeof key === "string") return key;
  return JSON.stringify(key, (_, v: unknown) => sortedPlain(v));
}

export interface ReadStore<T, N = never> {
  getSnapshot: () => ReadSnapshot<T, N>;
  /** The key of the last start (null before the first). */
  keyOf: () => string | null;
  /** The page of the last start. */
  pageOf: () => string;
  subscribe: (listener: () => void) => () => void;
  /** Starts (or, shown again, resumes) reading for `key` and `page`; a new key or page drops what is out. */
  start: (key?: string, page?: string) => void;
  /** Stops landing answers, polling and listening until the next start; the state stays. */
  stop: () => void;
  refresh: () => Promise<void>;
  ask: () => Promise<void>;
  soon: (delayMs: number) => void;
  reset: () => Promise<void>;
  /** Takes the latest read and options (a component's props of this render). */
  configure: (read: Reader<T, unknown>, options: ReadOptions<T, unknown, N>) => void;
}

const failure = <E,>(thrown: unknown): ReadAnswer<never, E> => ({
  ok: false,
  error: (thrown instanceof Error ? thrown : new Error(String(thrown))) as E,
});

const hidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";

interface Waiter {
  resolve: () => void;
  asked: boolean;
}

/** The read without React; see the top of this file. */
export function createReadStore<T, E = Error, N = never>(read: Reader<T, E>, options: ReadOptions<T, E, N> = {}): ReadStore<T, N> {
  let latest = { read: read as Reader<T, unknown>, options: options as ReadOptions<T, unknown, N> };
  let snapshot: ReadSnapshot<T, N> = { state: { kind: "loading" }, reading: false, askedReading: false, placeholder: false };
  const listeners = new Set<() => void>();
  let key: string | null = null;
  let page = "";
  let running = false;
  let generation = 0;
  // Who waits for the read that is out (null: none is out), and for the one owed after it.
  let current: Waiter[] | null = null;
  let owed: Waiter[] | null = null;
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  let soonTimer: ReturnType<typeof setTimeout> | null = null;
  let missedPoll = false;
  let lastStart = 0;
  let detach: (() => void) | null = null;

  const set = (next: Partial<ReadSnapshot<T, N>>) => {
    const merged = { ...snapshot, ...next };
    if ((Object.keys(merged) as (keyof ReadSnapshot<T, N>)[]).every((k) => merged[k] === snapshot[k])) return;
    snapshot = merged;
    for (const l of [...listeners]) l();
  };
  const asked = () => [...(current ?? []), ...(owed ?? [])].some((w) => w.asked);
  const busy = () => set({ reading: current !== null, askedReading: asked() });

  const clearPoll = () => {
    if (pollTimer !== null) clearTimeout(pollTimer);
    pollTimer = null;
  };
  const schedulePoll = () => {
    clearPoll();
    missedPoll = false;
    const { pollMs } = latest.options;
    const ms = typeof pollMs === "function" ? pollMs(lastOf(snapshot.state), snapshot.state) : pollMs;
    if (ms === null || ms === undefined || !running) return;
    pollTimer = setTimeout(() => {
      pollTimer = null;
      if (hidden() && latest.options.pollWhileHidden !== true) missedPoll = true;
      else void refresh();
    }, ms);
  };

  const land = (answer: ReadAnswer<T, unknown>) => {
    const { options: o } = latest;
    const before = snapshot.state;
    const shared: ReadAnswer<T, unknown> = answer.ok && o.share !== false ? { ok: true, value: shareUnchanged(lastOf(before), answer.value) } : answer;
    set({ state: nextReadState(before, shared, o), placeholder: false });
    if (shared.ok) o.onValue?.(shared.value);
  };

  const run = (waiters: Waiter[]) => {
    const mine = ++generation;
    current = waiters;
    lastStart = Date.now();
    busy();
    let pending: Promise<ReadAnswer<T, unknown>>;
    try {
      pending = latest.read({ previous: lastOf(snapshot.state), asked: waiters.some((w) => w.asked) });
    } catch (thrown) {
      pending = Promise.resolve(failure(thrown));
    }
    void pending
      .catch((thrown: unknown) => failure(thrown))
      .then((answer) => {
        if (mine !== generation) return;
        current = null;
        land(answer);
        for (const w of waiters) w.resolve();
        if (owed !== null) {
          const next = owed;
          owed = null;
          run(next);
        } else {
          busy();
          schedulePoll();
        }
      });
  };

  const want = (isAsked: boolean) =>
    new Promise<void>((resolve) => {
      const waiter = { resolve, asked: isAsked };
      if (!running) resolve();
      else if (current !== null) {
        (owed ??= []).push(waiter);
        busy();
      } else run([waiter]);
    });
  const refresh = () => want(false);
  const ask = () => want(true);

  /** Drops what is out; the waiters move to a new read. */
  const restart = (isAsked: boolean) => {
    const waiting = [...(current ?? []), ...(owed ?? [])];
    owed = null;
    current = null;
    run(isAsked ? [...waiting, { resolve: () => {}, asked: true }] : waiting);
  };

  const onWake = () => {
    if (!running || hidden()) return;
    const { focusMinMs } = latest.options;
    if (missedPoll) void refresh();
    else if (focusMinMs !== null && focusMinMs !== undefined && Date.now() - lastStart >= focusMinMs) void refresh();
  };

  const start = (next = "", nextPage = "") => {
    const before = key;
    const pageBefore = page;
    const wasRunning = running;
    key = next;
    page = nextPage;
    running = true;
    if (detach === null && typeof window !== "undefined") {
      document.addEventListener("visibilitychange", onWake);
      window.addEventListener("focus", onWake);
      detach = () => {
        document.removeEventListener("visibilitychange", onWake);
        window.removeEventListener("focus", onWake);
      };
    }
    if (before !== null && (before !== next || pageBefore !== nextPage)) {
      const keep = before === next || latest.options.onKeyChange === "keep";
      if (keep && lastOf(snapshot.state) !== null) set({ placeholder: true });
      else set({ state: { kind: "loading" }, placeholder: false });
      restart(true);
    } else if (!wasRunning && latest.options.readOnReturn === false && snapshot.state.kind !== "loading") {
      schedulePoll();
    } else if (!wasRunning || current === null) restart(false);
  };

  const stop = () => {
    if (!running) return;
    running = false;
    generation += 1;
    clearPoll();
    if (soonTimer !== null) clearTimeout(soonTimer);
    soonTimer = null;
    detach?.();
    detach = null;
    const waiting = [...(current ?? []), ...(owed ?? [])];
    current = owed = null;
    busy();
    for (const w of waiting) w.resolve();
  };

  const soon = (delayMs: number) => {
    if (!running) return;
    if (soonTimer !== null) clearTimeout(soonTimer);
    soonTimer = setTimeout(() => {
      soonTimer = null;
      void refresh();
    }, delayMs);
  };

  const reset = () => {
    if (!running) return Promise.resolve();
    set({ state: { kind: "loading" }, placeholder: false });
    return new Promise<void>((resolve) => {
      const waiting = [...(current ?? []), ...(owed ?? [])];
      owed = null;
      current = null;
      run([...waiting, { resolve, asked: true }]);
    });
  };

  return {
    getSnapshot: () => snapshot,
    keyOf: () => key,
    pageOf: () => page,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start,
    stop,
    refresh,
    ask,
    soon,
    reset,
    configure: (r, o) => {
      latest = { read: r, options: o };
    },
  };
}

/** What a render shows: the key and page it asks for. */
export interface ShownFor {
  key: string;
  page?: string;
  onKeyChange?: "restart" | "keep";
}

/**
 * What to draw for `key` and `page` from a snapshot of another, in the render
 * before the store has started over: never the older key's answer as this key's.
 */
export function snapshotFor<T, N>(snapshot: ReadSnapshot<T, N>, stored: { key: string | null; page: string }, shown: ShownFor): ReadSnapshot<T, N> {
  const page = shown.page ?? "";
  if (stored.key === null || (stored.key === shown.key && stored.page === page)) return snapshot;
  const keep = stored.key === shown.key || shown.onKeyChange === "keep";
  if (keep && lastOf(snapshot.state) !== null) return { ...snapshot, reading: true, askedReading: true, placeholder: true };
  return { state: { kind: "loading" }, reading: true, askedReading: true, placeholder: false };
}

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
