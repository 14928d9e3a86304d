// A fan-out of one run per item, a few at a time, the outcomes in the items' order.

/** How many runs of one fan-out are out at once. */
export const fanOutRunsAtOnce = 4;

/** Like `Promise.allSettled(items.map(run))`, but never more than `atOnce` runs out. */
export function settleFewAtATime<I, T>(items: readonly I[], run: (item: I, index: number) => Promise<T>, atOnce = fanOutRunsAtOnce): Promise<PromiseSettledResult<T>[]> {
  const outcomes: PromiseSettledResult<T>[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      try {
        outcomes[index] = { status: "fulfilled", value: await run(items[index] as I, index) };
      } catch (reason) {
        outcomes[index] = { status: "rejected", reason };
      }
    }
  };
  return Promise.all(Array.from({ length: Math.min(Math.max(1, atOnce), items.length) }, worker)).then(() => outcomes);
}
