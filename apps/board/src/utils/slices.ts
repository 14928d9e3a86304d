// Long walks over a report cut into slices, so the page draws and answers
// between them: a slice runs until its time is up, then the walk goes on in a
// later task. A short list is walked in one slice, with no task in between.
//
//   const shaped = await inSlices(list, (item) => (check(item) ? item : stopWalk));   // null: refused

/** How long one slice may run, in milliseconds. */
export const sliceMs = 8;
// How many items between two looks at the clock.
const stride = 64;

const now = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

/** Resolves in a later task: after what the page has waiting, drawing among it. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof MessageChannel === "undefined") {
      setTimeout(resolve, 0);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Yields once the slice that began at `since` has run its time; answers when the next slice begins. */
export async function yieldWhenDue(since: number, budgetMs = sliceMs): Promise<number> {
  if (now() - since < budgetMs) return since;
  await yieldToPage();
  return now();
}

/**
 * `step` on each item in order, in slices of `budgetMs`; `stopWalk` from a
 * step ends the walk and answers null (a whole-report check refusing the
 * report at its first bad entry).
 */
export async function inSlices<T, U>(items: readonly T[], step: (item: T, index: number) => U | typeof stopWalk, budgetMs = sliceMs): Promise<U[] | null> {
  const out: U[] = [];
  let since = now();
  for (let i = 0; i < items.length; i++) {
    if (i % stride === stride - 1) since = await yieldWhenDue(since, budgetMs);
    const next = step(items[i]!, i);
    if (next === stopWalk) return null;
    out.push(next);
  }
  return out;
}

/** What a step of `inSlices` answers to end the walk. */
export const stopWalk: unique symbol = Symbol("stop");
