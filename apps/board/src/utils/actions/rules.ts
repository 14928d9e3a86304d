// The rules of an action: its states and one reducer, `actionStep`
// (state × event → state and whether to run). Pure: no promises, no React.
import { hashKey, type ReadAnswer } from "../reads/rules";

/** An action's answer: the shape of the clients' results. */
export type ActionAnswer<A, E = Error> = ReadAnswer<A, E>;

/**
 * One target's action. `running` lasts until the action's answer, and after a
 * success until the read it asked for has landed (`answered` holds the answer
 * meanwhile); every state after the first press keeps the input it ran with.
 */
export type ActionState<I, A> =
  | { kind: "idle" }
  | { kind: "running"; input: I; answered: { answer: A } | null }
  | { kind: "settled"; input: I; answer: A }
  | { kind: "failed"; input: I; message: string };

/** What happens to a target's action: each moves its state by the rules in `actionStep`. */
export type ActionEvent<I, A> =
  /** The operator asked for it (a button, Enter, a submit). */
  | { type: "press"; input: I }
  /** It succeeded; `follows`: a read it asked for is out, and the target waits for it. */
  | { type: "answer"; answer: A; follows: boolean }
  /** The read it asked for has landed. */
  | { type: "landed" }
  | { type: "fail"; message: string }
  /** An answer for `input` that came another way (a chat turn's own validation). */
  | { type: "put"; input: I; answer: A }
  /** Forget the answer or the failure. */
  | { type: "reset" };

export const idleAction: ActionState<never, never> = { kind: "idle" };

/** One action per target at a time: the next state, and whether the press runs. */
export function actionStep<I, A>(state: ActionState<I, A>, event: ActionEvent<I, A>): [ActionState<I, A>, { run: boolean }] {
  const running = state.kind === "running";
  switch (event.type) {
    case "press":
      // A second press, Enter or double click while one is out (or its read is) sends nothing.
      if (running) return [state, { run: false }];
      return [{ kind: "running", input: event.input, answered: null }, { run: true }];
    case "answer":
      if (!running || state.answered !== null) return [state, { run: false }];
      if (event.follows) return [{ ...state, answered: { answer: event.answer } }, { run: false }];
      return [{ kind: "settled", input: state.input, answer: event.answer }, { run: false }];
    case "landed":
      if (!running || state.answered === null) return [state, { run: false }];
      return [{ kind: "settled", input: state.input, answer: state.answered.answer }, { run: false }];
    case "fail":
      if (!running || state.answered !== null) return [state, { run: false }];
      return [{ kind: "failed", input: state.input, message: event.message }, { run: false }];
    case "put":
      if (running) return [state, { run: false }];
      return [{ kind: "settled", input: event.input, answer: event.answer }, { run: false }];
    case "reset":
      if (running || state.kind === "idle") return [state, { run: false }];
      return [idleAction, { run: false }];
  }
}

/** Two inputs are the same when they are equal as plain values (object fields in any order). */
export const sameInput = (a: unknown, b: unknown): boolean => Object.is(a, b) || hashKey([a]) === hashKey([b]);

/**
 * The state as it applies to what is shown: its answer or failure only while
 * `input` is the one it ran with, else idle. A running action stays running
 * (the target is busy whatever is shown).
 */
export function stateFor<I, A>(state: ActionState<I, A>, input: I): ActionState<I, A> {
  if (state.kind === "idle" || state.kind === "running") return state;
  return sameInput(state.input, input) ? state : idleAction;
}
