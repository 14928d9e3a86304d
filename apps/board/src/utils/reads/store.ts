// A read without React: the model, its timers and who waits; the rules are `readStep`'s.
import { slowReadMs, slowReadText } from "../input-limits";
import { longestRunOutSince } from "../runs-out";
import { holdsLongList, shareUnchangedInSlices } from "../share-unchanged";
import {
  initialReadModel,
  readStep,
  lastOf,
  type ReadAnswer,
  type ReadEvent,
  type ReadModel,
  type ReadOptions,
  type Reader,
  type ReadSnapshot,
} from "./rules";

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
  slow: model.slow !== null && model.out?.id === model.slow.id ? model.slow.text : null,
});

/** The read without React: the model, the timers and who waits; the rules are `readStep`'s. */
export function createReadStore<T, E = Error, N = never>(read: Reader<T, E>, options: ReadOptions<T, E, N> = {}): ReadStore<T, N> {
  let latest = { read: read as Reader<T, unknown>, options: options as ReadOptions<T, unknown, N> };
  let model = initialReadModel<T, N>();
  let snapshot = snapshotOf(model);
  const listeners = new Set<() => void>();
  let waiters: Waiter[] = [];
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  let soonTimer: ReturnType<typeof setTimeout> | null = null;
  let slowTimer: { timer: ReturnType<typeof setTimeout>; id: number } | null = null;
  let lastStart = 0;
  let detach: (() => void) | null = null;

  const clearPoll = () => {
    if (pollTimer !== null) clearTimeout(pollTimer);
    pollTimer = null;
  };
  const clearSoon = () => {
    if (soonTimer !== null) clearTimeout(soonTimer);
    soonTimer = null;
  };
  const clearSlow = () => {
    if (slowTimer !== null) clearTimeout(slowTimer.timer);
    slowTimer = null;
  };

  const runRead = (id: number, asked: boolean) => {
    lastStart = Date.now();
    const startedAt = lastStart;
    // Past the mark the view says so, naming the program run it waits for.
    clearSlow();
    slowTimer = {
      id,
      timer: setTimeout(() => {
        slowTimer = null;
        dispatch({ type: "slow", id, text: slowReadText(longestRunOutSince(startedAt)) });
      }, slowReadMs),
    };
    let pending: Promise<ReadAnswer<T, unknown>>;
    try {
      pending = latest.read({ previous: lastOf(model.state), asked });
    } catch (thrown) {
      pending = Promise.resolve(failure(thrown));
    }
    void pending
      .catch((thrown: unknown) => failure<unknown>(thrown))
      .then((answer) => {
        // A long answer is matched with the last good value in slices before it
        // lands, so the rules' own sharing meets shared parts and is quick.
        if (!answer.ok || latest.options.share === false || model.out?.id !== id || !holdsLongList(answer.value)) {
          dispatch({ type: "answer", id, answer });
          return;
        }
        void shareUnchangedInSlices(lastOf(model.state), answer.value).then(
          (value) => dispatch({ type: "answer", id, answer: { ok: true, value } }),
          () => dispatch({ type: "answer", id, answer }),
        );
      });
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
        if (slowTimer?.id === effect.id) clearSlow();
        const done = waiters.filter((w) => w.id === effect.id);
        waiters = waiters.filter((w) => w.id !== effect.id);
        for (const w of done) w.resolve();
      } else if (effect.do === "run") {
        // Whoever waited for a dropped read, or for the one owed, waits for this one.
        for (const w of waiters) w.id = effect.id;
        runRead(effect.id, effect.asked);
      } else if (effect.do === "value") latest.options.onValue?.(effect.value);
      else if (effect.do === "poll") schedulePoll();
      else if (effect.do === "soon") {
        clearSoon();
        const { at } = effect;
        soonTimer = setTimeout(() => {
          soonTimer = null;
          dispatch({ type: "soon", at });
        }, Math.max(0, at - Date.now()));
      } else {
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

  const soon = (delayMs: number) => dispatch({ type: "soon-asked", delayMs, at: Date.now() });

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
  return { state: { kind: "loading" }, reading: true, askedReading: true, placeholder: false, previousQuery: false, slow: null };
}
