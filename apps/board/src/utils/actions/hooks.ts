// Actions in a component: `useAction` for one target, `useActions` for a target per row, `useActionStore` for a store made elsewhere.
import { useLayoutEffect, useState, useSyncExternalStore } from "react";
import { sameInput, stateFor, type ActionAnswer, type ActionState } from "./rules";
import { createActionStore, type ActionOptions, type ActionRun, type ActionStore } from "./store";

/** One target's action as a component uses it. */
export interface Action<I, A> {
  state: ActionState<I, A>;
  /** Its action is out (or the read it asked for): its buttons say busy and send nothing. */
  busy: boolean;
  /** Busy with this very input (the button pressed, of several). */
  runningWith: (input: I) => boolean;
  /** Runs it; while it is out this sends nothing and answers null. */
  run: (input: I) => Promise<ActionAnswer<A, Error> | null>;
  /** The state as it applies to `input`: an answer or failure only for the input it ran with. */
  stateFor: (input: I) => ActionState<I, A>;
  put: (input: I, answer: A) => void;
  reset: () => void;
}

export interface ActionTargets<I, A> {
  of: (target: string) => Action<I, A>;
  /** Forgets every answer and failure; a target whose action is out keeps it. */
  clear: () => void;
}

function actionOf<I, A>(store: ActionStore<I, A>, target: string): Action<I, A> {
  const state = store.stateOf(target);
  return {
    state,
    busy: state.kind === "running",
    runningWith: (input) => state.kind === "running" && sameInput(state.input, input),
    run: (input) => store.run(target, input),
    stateFor: (input) => stateFor(state, input),
    put: (input, answer) => store.put(target, input, answer),
    reset: () => store.reset(target),
  };
}

/** A store's targets in a component. */
export function useActionStore<I, A>(store: ActionStore<I, A>): ActionTargets<I, A> {
  useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  return { of: (target) => actionOf(store, target), clear: store.clear };
}

/** An action per target (a row, a gate), its states kept here for as long as this component stays. */
export function useActions<I = void, A = unknown, E = Error>(run: ActionRun<I, A, E>, options: ActionOptions<I, A, E> = {}): ActionTargets<I, A> {
  const [store] = useState(() => createActionStore<I, A, E>(run, options));
  useLayoutEffect(() => {
    store.configure(run as ActionRun<I, A, unknown>, options as ActionOptions<I, A, unknown>);
  });
  return useActionStore(store);
}

/** An action with one target (a form, a panel's text). */
export function useAction<I = void, A = unknown, E = Error>(run: (input: I) => Promise<ActionAnswer<A, E>>, options: ActionOptions<I, A, E> = {}): Action<I, A> {
  return useActions<I, A, E>(run, options).of("");
}
