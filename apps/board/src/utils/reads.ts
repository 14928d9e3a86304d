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
//   keeps as `last`. A plain failure after it keeps that value too: "ready"
//   with the failure as `refreshError`.
// - One read at a time: `refresh()` while a read is out runs exactly one more
//   read after it; its promise settles once a read started after the call has
//   landed. Reads never overlap: a read that hangs holds the next one until it
//   fails (the runner's time limit), and a view shown again while its read is
//   out waits for that read instead of starting another. `ask()` is the same for a read the operator asked for, and
//   `askedReading` is true until it lands (the busy button).
// - `key` names the query (a string or an array, hashed once). A new key drops
//   the answer of any read already out, then starts over at "loading", or
//   (`onKeyChange: "keep"`) keeps the shown value, marked `placeholder` and
//   `previousQuery` (drawn dimmed, not for bulk actions), until the new key's
//   answer lands. An older key's answer is never drawn.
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
//   for events (a read within `ms` of the first, then at most one per `ms`
//   while they keep coming).
// - The rules are one reducer, `readStep` (model × event → model and what to
//   do); `createReadStore` holds a model, its timers and who waits, without
//   React, for a provider whose read several views share (`useReadStore`).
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
  /** The value shown belongs to the key or page before (kept over a change). */
  placeholder: boolean;
  /** The value shown belongs to another query, not only another page of this one: drawn as the previous query's. */
  previousQuery: boolean;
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
  /** Read soon: within `delayMs` of the first call, then at most once per `delayMs` while calls keep coming. */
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

/** Why the read shows no fresh answer: a first read's failure or a refresh's, else null. */
export const readErrorOf = <T, N>(state: ReadState<T, N>): string | null =>
  state.kind === "failed" ? state.message : state.kind === "ready" ? state.refreshError : null;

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
  const last = lastOf(before);
  if (before.kind === "named" && last !== null) return { kind: "ready", value: last, refreshError: message };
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

/** The read out: its answer is the one that lands (a dropped read's answer is not). */
interface Out {
  id: number;
  asked: boolean;
}

/** Everything the rules decide from; the store keeps one, the reducer makes the next. */
export interface ReadModel<T, N = never> {
  state: ReadState<T, N>;
  placeholder: boolean;
  previousQuery: boolean;
  /** The key and page of the last start (null before the first). */
  key: string | null;
  page: string;
  /** Started and not stopped: answers land, timers run. */
  shown: boolean;
  out: Out | null;
  /** A read asked for while one was out: it runs once that one ends. */
  owed: { asked: boolean } | null;
  /** A poll fell due while the window was hidden. */
  missedPoll: boolean;
  /** The id the next read gets. */
  nextId: number;
}

/** What happens to a read: each moves the model by the rules in `readStep`. */
export type ReadEvent<T, E = unknown> =
  | { type: "show"; key: string; page: string }
  | { type: "key"; key: string; page: string }
  | { type: "page"; key: string; page: string }
  | { type: "hide" }
  | { type: "answer"; id: number; answer: ReadAnswer<T, E> }
  /** The poll timer fired; `windowHidden`: the window is not on screen. */
  | { type: "poll"; windowHidden: boolean }
  /** The window came back; `due`: the focus interval has passed since the last read started. */
  | { type: "focus"; due: boolean }
  /** A read the operator asked for (`ask`), or a background one (`refresh`). */
  | { type: "asked"; asked: boolean }
  /** The timer of `soon` fired. */
  | { type: "soon" }
  | { type: "reset" };

/** What the store does after a step, in this order. */
export type ReadEffect<T> =
  | { do: "settle"; id: number }
  | { do: "run"; id: number; asked: boolean }
  | { do: "value"; value: T }
  | { do: "poll" }
  | { do: "quiet" };

export type ReadRules<T, E, N> = Pick<ReadOptions<T, E, N>, "named" | "message" | "onKeyChange" | "readOnReturn" | "share" | "pollWhileHidden">;

export const initialReadModel = <T, N = never>(): ReadModel<T, N> => ({
  state: { kind: "loading" },
  placeholder: false,
  previousQuery: false,
  key: null,
  page: "",
  shown: false,
  out: null,
  owed: null,
  missedPoll: false,
  nextId: 0,
});

type Step<T, N> = [ReadModel<T, N>, ReadEffect<T>[]];

const startRead = <T, N>(model: ReadModel<T, N>, asked: boolean, effects: ReadEffect<T>[] = []): Step<T, N> => {
  const id = model.nextId;
  return [{ ...model, out: { id, asked }, owed: null, missedPoll: false, nextId: id + 1 }, [...effects, { do: "run", id, asked }]];
};

/** A read wanted: now if none is out, else once after the one that is. */
const want = <T, N>(model: ReadModel<T, N>, asked: boolean): Step<T, N> => {
  if (!model.shown) return [model, []];
  if (model.out !== null) return [{ ...model, owed: { asked: asked || (model.owed?.asked ?? false) } }, []];
  return startRead(model, asked);
};

/** The rules of a read: the next model from one event, and what the store must do. */
export function readStep<T, E, N>(model: ReadModel<T, N>, event: ReadEvent<T, E>, rules: ReadRules<T, E, N> = {}): Step<T, N> {
  switch (event.type) {
    case "show": {
      const shown = { ...model, shown: true };
      if (model.key !== null && model.key !== event.key) return readStep(shown, { ...event, type: "key" }, rules);
      if (model.key !== null && model.page !== event.page) return readStep(shown, { ...event, type: "page" }, rules);
      const started = { ...shown, key: event.key, page: event.page };
      // Shown again while its read is out: wait for that read, never start one beside it.
      if (model.out !== null) return [started, []];
      if (model.key !== null && rules.readOnReturn === false && model.state.kind !== "loading") return [started, [{ do: "poll" }]];
      return startRead(started, false);
    }
    case "key":
    case "page": {
      if (!model.shown) return [model, []];
      // A new key or page drops what is out; whoever waited for it waits for the new read.
      const keep = (event.type === "page" || model.key === event.key || rules.onKeyChange === "keep") && lastOf(model.state) !== null;
      const next: ReadModel<T, N> = keep
        ? { ...model, key: event.key, page: event.page, placeholder: true, previousQuery: model.previousQuery || model.key !== event.key }
        : { ...model, key: event.key, page: event.page, state: { kind: "loading" }, placeholder: false, previousQuery: false };
      return startRead(next, true);
    }
    case "hide":
      if (!model.shown) return [model, []];
      // The read out stays out: shown again, the view waits for it.
      return [{ ...model, shown: false, owed: null }, [{ do: "quiet" }]];
    case "answer": {
      if (model.out?.id !== event.id) return [model, []];
      const settled: ReadEffect<T>[] = [{ do: "settle", id: event.id }];
      // Nothing lands while hidden.
      if (!model.shown) return [{ ...model, out: null }, settled];
      const { answer } = event;
      const before = model.state;
      const shared: ReadAnswer<T, E> = answer.ok && rules.share !== false ? { ok: true, value: shareUnchanged(lastOf(before), answer.value) } : answer;
      const landed: ReadModel<T, N> = { ...model, out: null, state: nextReadState(before, shared, rules), placeholder: false, previousQuery: false };
      const effects: ReadEffect<T>[] = shared.ok ? [...settled, { do: "value", value: shared.value }] : settled;
      if (model.owed !== null) return startRead(landed, model.owed.asked, effects);
      return [landed, [...effects, { do: "poll" }]];
    }
    case "poll":
      if (!model.shown) return [model, []];
      if (event.windowHidden && rules.pollWhileHidden !== true) return [{ ...model, missedPoll: true }, []];
      return want(model, false);
    case "focus":
      if (!model.shown || !(model.missedPoll || event.due)) return [model, []];
      return want(model, false);
    case "asked":
      return want(model, event.asked);
    case "soon":
      return want(model, false);
    case "reset":
      if (!model.shown) return [model, []];
      return startRead({ ...model, state: { kind: "loading" }, placeholder: false, previousQuery: false }, true);
  }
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
  /** The read it waits for; null: the one owed. */
  id: number | null;
}

const snapshotOf = <T, N>(model: ReadModel<T, N>): ReadSnapshot<T, N> => ({
  state: model.state,
  reading: model.out !== null,
  askedReading: (model.out?.asked ?? false) || (model.owed?.asked ?? false),
  placeholder: model.placeholder,
  previousQuery: model.previousQuery,
});

/** The read without React: the model, the timers and who waits; the rules are `readStep`'s. */
export function createReadStore<T, E = Error, N = never>(read: Reader<T, E>, options: ReadOptions<T, E, N> = {}): ReadStore<T, N> {
  let latest = { read: read as Reader<T, unknown>, options: options as ReadOptions<T, unknown, N> };
  let model = initialReadModel<T, N>();
  let snapshot = snapshotOf(model);
  const listeners = new Set<() => void>();
  let waiters: Waiter[] = [];
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  let soonTimer: { timer: ReturnType<typeof setTimeout>; at: number } | null = null;
  let lastStart = 0;
  let detach: (() => void) | null = null;

  const clearPoll = () => {
    if (pollTimer !== null) clearTimeout(pollTimer);
    pollTimer = null;
  };
  const clearSoon = () => {
    if (soonTimer !== null) clearTimeout(soonTimer.timer);
    soonTimer = null;
  };

  const runRead = (id: number, asked: boolean) => {
    lastStart = Date.now();
    let pending: Promise<ReadAnswer<T, unknown>>;
    try {
      pending = latest.read({ previous: lastOf(model.state), asked });
    } catch (thrown) {
      pending = Promise.resolve(failure(thrown));
    }
    void pending.catch((thrown: unknown) => failure(thrown)).then((answer) => dispatch({ type: "answer", id, answer }));
  };

  const schedulePoll = () => {
    clearPoll();
    const { pollMs } = latest.options;
    const ms = typeof pollMs === "function" ? pollMs(lastOf(model.state), model.state) : pollMs;
    if (ms === null || ms === undefined || !model.shown) return;
    pollTimer = setTimeout(() => {
      pollTimer = null;
      dispatch({ type: "poll", windowHidden: hidden() });
    }, ms);
  };

  function dispatch(event: ReadEvent<T, unknown>) {
    const [next, effects] = readStep(model, event, latest.options);
    model = next;
    const shown = snapshotOf(model);
    const changed = (Object.keys(shown) as (keyof ReadSnapshot<T, N>)[]).some((k) => shown[k] !== snapshot[k]);
    for (const effect of effects) {
      if (effect.do === "settle") {
        const done = waiters.filter((w) => w.id === effect.id);
        waiters = waiters.filter((w) => w.id !== effect.id);
        for (const w of done) w.resolve();
      } else if (effect.do === "run") {
        // Whoever waited for a dropped read, or for the one owed, waits for this one.
        for (const w of waiters) w.id = effect.id;
        runRead(effect.id, effect.asked);
      } else if (effect.do === "value") latest.options.onValue?.(effect.value);
      else if (effect.do === "poll") schedulePoll();
      else {
        clearPoll();
        clearSoon();
      }
    }
    if (changed) {
      snapshot = shown;
      for (const l of [...listeners]) l();
    }
  }

  const want = (asked: boolean) =>
    new Promise<void>((resolve) => {
      if (!model.shown) {
        resolve();
        return;
      }
      const waiter: Waiter = { resolve, id: null };
      waiters.push(waiter);
      // Owed behind a read out, it keeps no id until the read after that one runs.
      dispatch({ type: "asked", asked });
    });

  const onWake = () => {
    if (!model.shown || hidden()) return;
    const { focusMinMs } = latest.options;
    dispatch({ type: "focus", due: focusMinMs !== null && focusMinMs !== undefined && Date.now() - lastStart >= focusMinMs });
  };

  const start = (key = "", page = "") => {
    if (detach === null && typeof window !== "undefined") {
      document.addEventListener("visibilitychange", onWake);
      window.addEventListener("focus", onWake);
      detach = () => {
        document.removeEventListener("visibilitychange", onWake);
        window.removeEventListener("focus", onWake);
      };
    }
    if (!model.shown) dispatch({ type: "show", key, page });
    else if (model.key !== key) dispatch({ type: "key", key, page });
    else if (model.page !== page) dispatch({ type: "page", key, page });
    else if (model.out === null) dispatch({ type: "asked", asked: false });
  };

  const stop = () => {
    if (!model.shown) return;
    detach?.();
    detach = null;
    dispatch({ type: "hide" });
    const letGo = waiters;
    waiters = [];
    for (const w of letGo) w.resolve();
  };

  // Within `delayMs` of the first call, then at most once per `delayMs` while calls keep coming.
  const soon = (delayMs: number) => {
    if (!model.shown) return;
    const at = Date.now() + delayMs;
    if (soonTimer !== null && soonTimer.at <= at) return;
    clearSoon();
    soonTimer = {
      at,
      timer: setTimeout(() => {
        soonTimer = null;
        dispatch({ type: "soon" });
      }, delayMs),
    };
  };

  const reset = () =>
    new Promise<void>((resolve) => {
      if (!model.shown) {
        resolve();
        return;
      }
      waiters.push({ resolve, id: null });
      dispatch({ type: "reset" });
    });

  return {
    getSnapshot: () => snapshot,
    keyOf: () => model.key,
    pageOf: () => model.page,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start,
    stop,
    refresh: () => want(false),
    ask: () => want(true),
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
  if (keep && lastOf(snapshot.state) !== null) return { ...snapshot, reading: true, askedReading: true, placeholder: true, previousQuery: snapshot.previousQuery || stored.key !== shown.key };
  return { state: { kind: "loading" }, reading: true, askedReading: true, placeholder: false, previousQuery: false };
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
