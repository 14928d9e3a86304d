// State that belongs to one id: what the operator typed or picked for a gate,
// a job, a question set.
//
//   const [picks, setPicks] = useOwnedState(questionSetId, () => []);
//
// The state starts over only when `owner` changes (compared with Object.is),
// adjusted during the render that sees the new owner, so the first frame for
// another id already shows its own fresh state. Nothing here runs in an
// effect: a view shown again (its effects run once more) keeps the state.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";

interface Held<S> {
  owner: unknown;
  value: S;
}

const initialOf = <S,>(initial: S | (() => S)): S => (typeof initial === "function" ? (initial as () => S)() : initial);

export function useOwnedState<S>(owner: unknown, initial: S | (() => S)): [S, Dispatch<SetStateAction<S>>] {
  const [held, setHeld] = useState<Held<S>>(() => ({ owner, value: initialOf(initial) }));
  let shown = held;
  if (!Object.is(held.owner, owner)) {
    shown = { owner, value: initialOf(initial) };
    setHeld(shown);
  }
  const set = useCallback<Dispatch<SetStateAction<S>>>(
    (next) =>
      setHeld((before) => ({
        owner: before.owner,
        value: typeof next === "function" ? (next as (s: S) => S)(before.value) : next,
      })),
    [],
  );
  return [shown.value, set];
}
