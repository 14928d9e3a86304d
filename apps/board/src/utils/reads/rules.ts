// The rules of a read: its states, its options and one reducer, `readStep`
// (model × event → model and what the store must do). Pure: no timers, no React.
import { shareUnchanged } from "../share-unchanged";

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
  /** The read out has not answered for a while: "orlim-<app> <command> has not answered for 10 s", else null. */
  slow: string | null;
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
  /** Read `delayMs` after the last of a burst of calls, and no later than twice `delayMs` after its first. */
  soon: (delayMs: number) => void;
  /** Start over at loading; what is out is dropped. */
  reset: () => Promise<void>;
}

const textOf = (error: unknown): string =>
  typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
    ? (error as { message: string }).message
    : String(error);

/** The last good value of a state: the ready value, or the one kept under a named state. */
export const lastOf = <T, N>(state: ReadState<T, N>): T | null =>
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
  /** Owed behind a read that was said slow and failed: its good answer keeps that failure's note. */
  afterSlow: boolean;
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
  /** A read asked by `soon`: when the burst's first call came and when the read is due. */
  soon: { firstAt: number; dueAt: number } | null;
  /** The read out that has not answered for a while, and what the view says of it. */
  slow: { id: number; text: string } | null;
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
  /** `soon` was called at `at`. */
  | { type: "soon-asked"; delayMs: number; at: number }
  /** The timer of `soon` set for `at` fired. */
  | { type: "soon"; at: number }
  /** The read `id` has not answered for a while; `text` says so. */
  | { type: "slow"; id: number; text: string }
  | { type: "reset" };

/** What the store does after a step, in this order. */
export type ReadEffect<T> =
  | { do: "settle"; id: number }
  | { do: "run"; id: number; asked: boolean }
  | { do: "value"; value: T }
  | { do: "poll" }
  /** Set the timer of `soon` for `at`, in place of any set before. */
  | { do: "soon"; at: number }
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
  soon: null,
  slow: null,
  nextId: 0,
});

type Step<T, N> = [ReadModel<T, N>, ReadEffect<T>[]];

const startRead = <T, N>(model: ReadModel<T, N>, asked: boolean, effects: ReadEffect<T>[] = [], afterSlow = false): Step<T, N> => {
  const id = model.nextId;
  return [{ ...model, out: { id, asked, afterSlow }, owed: null, missedPoll: false, slow: null, nextId: id + 1 }, [...effects, { do: "run", id, asked }]];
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
      return [{ ...model, shown: false, owed: null, soon: null }, [{ do: "quiet" }]];
    case "answer": {
      if (model.out?.id !== event.id) return [model, []];
      const settled: ReadEffect<T>[] = [{ do: "settle", id: event.id }];
      // Nothing lands while hidden.
      if (!model.shown) return [{ ...model, out: null }, settled];
      const { answer } = event;
      const before = model.state;
      const shared: ReadAnswer<T, E> = answer.ok && rules.share !== false ? { ok: true, value: shareUnchanged(lastOf(before), answer.value) } : answer;
      let state = nextReadState(before, shared, rules);
      // The read owed behind a slow one that failed answers at once: the failure stays said beside its answer.
      const kept = model.out?.afterSlow ? readErrorOf(before) : null;
      if (kept !== null && shared.ok) state = { kind: "ready", value: shared.value, refreshError: kept };
      const landed: ReadModel<T, N> = { ...model, out: null, slow: null, state, placeholder: false, previousQuery: false };
      const effects: ReadEffect<T>[] = shared.ok ? [...settled, { do: "value", value: shared.value }] : settled;
      const saidSlow = model.slow?.id === event.id && !shared.ok;
      if (model.owed !== null) return startRead(landed, model.owed.asked, effects, saidSlow);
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
    case "soon-asked": {
      if (!model.shown) return [model, []];
      // Each call restarts the delay; the first call of a burst bounds the wait.
      const firstAt = model.soon?.firstAt ?? event.at;
      const dueAt = Math.min(event.at + event.delayMs, firstAt + 2 * event.delayMs);
      if (model.soon?.dueAt === dueAt) return [model, []];
      return [{ ...model, soon: { firstAt, dueAt } }, [{ do: "soon", at: dueAt }]];
    }
    case "soon":
      // A timer set before the last call moved the read is not the one due.
      if (model.soon === null || event.at < model.soon.dueAt) return [model, []];
      return want({ ...model, soon: null }, false);
    case "slow":
      if (model.out?.id !== event.id || model.slow?.id === event.id) return [model, []];
      return [{ ...model, slow: { id: event.id, text: event.text } }, []];
    case "reset":
      if (!model.shown) return [model, []];
      return startRead({ ...model, state: { kind: "loading" }, placeholder: false, previousQuery: false }, true);
  }
}
