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
//   for events (a read `ms` after the last of a burst, and no later than
//   twice `ms` after its first, so a steady stream is still read).
// - A read out 10 s says so (`slow`: "orlim-<app> <command> has not answered
//   for 10 s", naming the program run it waits for) until it lands. When such
//   a read fails and the read owed behind it answers at once, that answer
//   keeps the failure as its `refreshError`: the read after it clears it.
// - The rules are one reducer, `readStep` (model × event → model and what to
//   do); `createReadStore` holds a model, its timers and who waits, without
//   React, for a provider whose read several views share (`useReadStore`).
//
// rules.ts holds the states and the reducer, store.ts the timers and waiters,
// hooks.ts the React side.
export * from "./rules";
export * from "./store";
export * from "./hooks";
