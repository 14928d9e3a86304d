// Actions without React: one state per target, the run and what follows it; the rules are `actionStep`'s.
import { actionStep, idleAction, type ActionAnswer, type ActionEvent, type ActionState } from "./rules";

export type ActionRun<I, A, E = Error> = (input: I, target: string) => Promise<ActionAnswer<A, E>>;

export interface ActionOptions<I, A, E = Error> {
  /**
   * After a success: the target shows its answer, or, when this gives a
   * promise (the read the action asks for), stays busy until it settles.
   */
  onSuccess?: (answer: A, input: I, target: string) => unknown;
  /** After a failure, with its text (a toast). */
  onFailure?: (message: string, input: I, target: string) => void;
  /** The text of a failure; default its `message`, else the value as text. */
  message?: (error: E) => string;
}

export interface ActionStore<I, A> {
  /** Every target's state; a new map on every change. */
  getSnapshot: () => ReadonlyMap<string, ActionState<I, A>>;
  stateOf: (target: string) => ActionState<I, A>;
  subscribe: (listener: () => void) => () => void;
  /** Runs for `target`; while its action is out this sends nothing and answers null. */
  run: (target: string, input: I) => Promise<ActionAnswer<A, Error> | null>;
  /** An answer for `input` that came another way. */
  put: (target: string, input: I, answer: A) => void;
  /** Forgets the target's answer or failure (not while it runs). */
  reset: (target: string) => void;
  /** Forgets every answer and failure; a target whose action is out keeps it. */
  clear: () => void;
  /** Takes the latest run and options (a component's props of this render). */
  configure: (run: ActionRun<I, A, unknown>, options: ActionOptions<I, A, unknown>) => void;
}

const textOf = (error: unknown): string =>
  typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string"
    ? (error as { message: string }).message
    : String(error);

const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  typeof value === "object" && value !== null && typeof (value as { then?: unknown }).then === "function";

export function createActionStore<I = void, A = unknown, E = Error>(run: ActionRun<I, A, E>, options: ActionOptions<I, A, E> = {}): ActionStore<I, A> {
  let latest = { run: run as ActionRun<I, A, unknown>, options: options as ActionOptions<I, A, unknown> };
  let states = new Map<string, ActionState<I, A>>();
  const listeners = new Set<() => void>();

  const stateOf = (target: string): ActionState<I, A> => states.get(target) ?? idleAction;

  const dispatch = (target: string, event: ActionEvent<I, A>): boolean => {
    const before = stateOf(target);
    const [next, { run: runs }] = actionStep(before, event);
    if (next !== before) {
      states = new Map(states);
      if (next.kind === "idle") states.delete(target);
      else states.set(target, next);
      for (const l of [...listeners]) l();
    }
    return runs;
  };

  const failOf = (target: string, input: I, thrown: unknown): ActionAnswer<A, Error> => {
    const message = latest.options.message ? latest.options.message(thrown) : textOf(thrown);
    dispatch(target, { type: "fail", message });
    latest.options.onFailure?.(message, input, target);
    return { ok: false, error: new Error(message) };
  };

  const runFor = async (target: string, input: I): Promise<ActionAnswer<A, Error> | null> => {
    if (!dispatch(target, { type: "press", input })) return null;
    let answer: ActionAnswer<A, unknown>;
    try {
      answer = await latest.run(input, target);
    } catch (thrown) {
      return failOf(target, input, thrown);
    }
    if (!answer.ok) return failOf(target, input, answer.error);
    let follows: unknown;
    try {
      follows = latest.options.onSuccess?.(answer.value, input, target);
    } catch {
      follows = undefined;
    }
    dispatch(target, { type: "answer", answer: answer.value, follows: isThenable(follows) });
    if (isThenable(follows)) {
      // The read it asked for has landed, or failed (its own note says so): either way the action is done.
      await Promise.resolve(follows).then(
        () => undefined,
        () => undefined,
      );
      dispatch(target, { type: "landed" });
    }
    return { ok: true, value: answer.value };
  };

  return {
    getSnapshot: () => states,
    stateOf,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    run: runFor,
    put: (target, input, answer) => void dispatch(target, { type: "put", input, answer }),
    reset: (target) => void dispatch(target, { type: "reset" }),
    clear: () => {
      for (const target of [...states.keys()]) dispatch(target, { type: "reset" });
    },
    configure: (r, o) => {
      latest = { run: r, options: o };
    },
  };
}
