// What the operator does that changes something — a program run, a daemon
// request — and the one rule for running it, as reads have theirs.
//
//   const pause = useAction(() => schedulerTransition("pause", id), { onSuccess: () => list.refresh() });
//   <Button busy={pause.busy} disabled={pause.busy} onClick={() => void pause.run()}>
//
// - One action per target at a time: while it runs, `busy` is true (its
//   buttons say busy) and `run` sends nothing, so a second press, Enter or a
//   double click starts no second run. `useActions` holds one per target (a
//   row, a gate) in the component that outlives them, so a row whose action is
//   out keeps its state through a reload of the list, and a panel that closes
//   and opens again finds it still running.
// - States: idle, running, settled with its answer, failed with its text; all
//   but idle keep the input it ran with. `stateFor(input)` is the state as it
//   applies to what is shown: an answer (a validation, a preview, a compile)
//   marks only the input it ran with, so an edit takes the mark away.
// - After a success the target shows the answer, or, when `onSuccess` gives a
//   promise (the read the action asked for), stays running until it settles:
//   never the old state with the same action offered again.
// - A failure's text is the state's `message` (`onFailure` for a toast), and
//   the button is offered again.
// - The rules are one reducer, `actionStep` (state × event → state and whether
//   to run); `createActionStore` holds the states of its targets without React.
//
// rules.ts holds the states and the reducer, store.ts the runs, hooks.ts the React side.
export * from "./rules";
export * from "./store";
export * from "./hooks";
