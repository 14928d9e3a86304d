// The program runs out now, so that a read that has not answered can name the
// run it waits for. The runners add each run; nothing else writes here.

interface RunOut {
  readonly label: string;
  readonly startedAt: number;
}

const out = new Set<RunOut>();

/** Notes a run as out; the answer notes its end. */
export function runStarted(label: string, now: number = Date.now()): () => void {
  const run: RunOut = { label, startedAt: now };
  out.add(run);
  return () => {
    out.delete(run);
  };
}

/**
 * The label of the run out the longest among those started at or after
 * `since`: what a read started then and not answered since waits for. Runs of
 * reads started later are younger, and runs that answered are gone.
 */
export function longestRunOutSince(since: number): string | null {
  let longest: RunOut | null = null;
  for (const run of out) if (run.startedAt >= since && (longest === null || run.startedAt < longest.startedAt)) longest = run;
  return longest?.label ?? null;
}
