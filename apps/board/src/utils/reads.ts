// What a view shows from a read, and the one rule for loading and refreshing it.
//
//   const { state, refresh } = useRead(() => client.list(query), { key: query.id });
//
// - state is "loading", then "ready" with the value, or "failed" with the
//   first read's message (offer a retry: call `refresh`).
// - A background refresh that fails keeps the last good value and sets
//   `refreshError` (show <RefreshNote>); the next good read clears it. As the
//   state stays "ready", whatever the view has open under it stays mounted.
// - `named` maps a failure to a state the view names (daemon not running, not
//   installed): it is shown as "named" even over a last good value.
// - `refresh()` while a read is out runs exactly one more read after it; its
//   promise settles once a read started after the call has landed.
// - A new `key` (a context or a filter) starts over at "loading"; the answer
//   to an older key's read is dropped. Nothing is set after unmount. A view
//   shown again (its effects re-run) reads again under what it shows.
// - When to refresh (interval, events, focus) stays with the view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

/** A read's answer: the shape of the clients' results. */
export type ReadAnswer<T, E = Error> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: E };

/** The named state, only for reads that have names. */
type NamedState<N> = [N] extends [never] ? never : { kind: "named"; named: N; message: string };

export type ReadState<T, N = never> =
  | { kind: "loading" }
  | { kind: "failed"; message: string }
  | NamedState<N>
  | { kind: "ready"; value: T; refreshError: string | null };

export interface ReadOptions<T, E, N> {
  /** Reads for another key start over; an older key's answer is dropped. */
  key?: string;
  /** False: hold the first read (and every refresh) until it turns true. */
  enabled?: boolean;
  /** A failure the view names a state for; null leaves it a plain failure. */
  named?: (error: E) => N | null;
  /** The text of a failure; default its `message`, else the value as text. */
  message?: (error: E) => string;
  /** Called with each good value as it lands (not after unmount). */
  onValue?: (value: T) => void;
}

export interface Read<T, N = never> {
  state: ReadState<T, N>;
  /** The value on screen: the ready value, else null. */
  value: T | null;
  /** Read again in the background; one read at a time, a call during one owes exactly one more. */
  refresh: () => Promise<void>;
}

const textOf = (error: unknown): string =>
  typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
    ? (error as { message: string }).message
    : String(error);

/** The state after an answer lands, from the state before it. */
export function nextReadState<T, E, N>(
  before: ReadState<T, N>,
  answer: ReadAnswer<T, E>,
  options: Pick<ReadOptions<T, E, N>, "named" | "message"> = {},
): ReadState<T, N> {
  if (answer.ok) return { kind: "ready", value: answer.value, refreshError: null };
  const message = options.message ? options.message(answer.error) : textOf(answer.error);
  const named = options.named?.(answer.error) ?? null;
  if (named !== null) return { kind: "named", named, message } as NamedState<N>;
  if (before.kind === "ready") return { ...before, refreshError: message };
  return { kind: "failed", message };
}

export interface ReadLoop {
  /** Start over: the answer of a read already out is dropped, and a new read starts. */
  restart: () => void;
  refresh: () => Promise<void>;
  dispose: () => void;
}

const failure = <E,>(thrown: unknown): ReadAnswer<never, E> => ({
  ok: false,
  error: (thrown instanceof Error ? thrown : new Error(String(thrown))) as E,
});

/**
 * The scheduling under `useRead`, without React: one read at a time, a refresh
 * asked during one owed once after it, a restart dropping what is out.
 */
export function createReadLoop<T, E>(read: () => Promise<ReadAnswer<T, E>>, land: (answer: ReadAnswer<T, E>) => void): ReadLoop {
  let generation = 0;
  // Who waits for the read that is out (null: none is out), and for the one owed after it.
  let current: (() => void)[] | null = null;
  let owed: (() => void)[] | null = null;
  let disposed = false;

  const run = (waiters: (() => void)[]) => {
    const mine = ++generation;
    current = waiters;
    let pending: Promise<ReadAnswer<T, E>>;
    try {
      pending = read();
    } catch (thrown) {
      pending = Promise.resolve(failure<E>(thrown));
    }
    void pending
      .catch((thrown: unknown) => failure<E>(thrown))
      .then((answer) => {
        if (mine !== generation) return;
        if (!disposed) land(answer);
        current = null;
        for (const w of waiters) w();
        if (owed !== null && !disposed) {
          const next = owed;
          owed = null;
          run(next);
        }
      });
  };

  const refresh = () =>
    new Promise<void>((resolve) => {
      if (disposed) resolve();
      else if (current !== null) (owed ??= []).push(resolve);
      else run([resolve]);
    });

  const restart = () => {
    if (disposed) return;
    const waiting = [...(current ?? []), ...(owed ?? [])];
    owed = null;
    run(waiting);
  };

  const dispose = () => {
    disposed = true;
    generation += 1;
    const waiting = [...(current ?? []), ...(owed ?? [])];
    current = owed = null;
    for (const w of waiting) w();
  };

  return { restart, refresh, dispose };
}

/**
 * The read loop of a component that keeps its own state (a provider): a stable
 * `refresh`; `land` gets each answer, never after unmount. The latest `read`
 * and `land` are used.
 */
export function useReadLoop<T, E>(
  read: () => Promise<ReadAnswer<T, E>>,
  land: (answer: ReadAnswer<T, E>) => void,
): { refresh: () => Promise<void>; restart: () => void } {
  const latest = useRef({ read, land });
  useLayoutEffect(() => {
    latest.current = { read, land };
  });
  const loop = useRef<ReadLoop | null>(null);
  useEffect(() => {
    const created = createReadLoop<T, E>(
      () => latest.current.read(),
      (answer) => latest.current.land(answer),
    );
    loop.current = created;
    return () => {
      created.dispose();
      loop.current = null;
    };
  }, []);
  const refresh = useCallback(() => loop.current?.refresh() ?? Promise.resolve(), []);
  const restart = useCallback(() => loop.current?.restart(), []);
  return { refresh, restart };
}

/** The read behind what a view shows; see the top of this file. */
export function useRead<T, E = Error, N = never>(read: () => Promise<ReadAnswer<T, E>>, options: ReadOptions<T, E, N> = {}): Read<T, N> {
  const { key = "", enabled = true } = options;
  const [state, setState] = useState<ReadState<T, N>>({ kind: "loading" });
  const latest = useRef({ options, enabled });
  useLayoutEffect(() => {
    latest.current = { options, enabled };
  });
  const loop = useReadLoop(read, (answer: ReadAnswer<T, E>) => {
    setState((before) => nextReadState(before, answer, latest.current.options));
    if (answer.ok) latest.current.options.onValue?.(answer.value);
  });

  // The key of the last start: a new key starts over at loading; the same key
  // again (a hidden view shown again, re-running its effects) reads under what is shown.
  const startedFor = useRef<string | null>(null);
  const { restart } = loop;
  useEffect(() => {
    if (!enabled) return;
    if (startedFor.current !== null && startedFor.current !== key) setState({ kind: "loading" });
    startedFor.current = key;
    restart();
  }, [key, enabled, restart]);

  const { refresh: loopRefresh } = loop;
  const refresh = useCallback(() => (latest.current.enabled ? loopRefresh() : Promise.resolve()), [loopRefresh]);
  return { state, value: state.kind === "ready" ? state.value : null, refresh };
}
