import { settleFewAtATime } from "./few-at-a-time";

const flush = () => new Promise((r) => setTimeout(r, 0));

test("runs a few at a time, starts the next as one ends, and keeps the items' order and failures", async () => {
  const ends: (() => void)[] = [];
  let out = 0;
  let most = 0;
  const run = (n: number) =>
    new Promise<number>((resolve, reject) => {
      out += 1;
      most = Math.max(most, out);
      ends.push(() => {
        out -= 1;
        if (n === 2) reject(new Error("two failed"));
        else resolve(n * 10);
      });
    });
  const all = settleFewAtATime([0, 1, 2, 3, 4, 5, 6, 7, 8, 9], run, 4);
  await Promise.resolve();
  expect(ends).toHaveLength(4);
  // Ended out of order: the next starts as soon as one ends.
  ends[3]!();
  await flush();
  expect(ends).toHaveLength(5);
  for (let i = 0; i < ends.length; i++) {
    if (i === 3) continue;
    ends[i]!();
    await flush();
  }
  const outcomes = await all;
  expect(most).toBe(4);
  expect(outcomes.map((o) => (o.status === "fulfilled" ? o.value : (o.reason as Error).message))).toEqual([0, 10, "two failed", 30, 40, 50, 60, 70, 80, 90]);
});

test("no items settle at once", async () => {
  expect(await settleFewAtATime([], async () => 1)).toEqual([]);
});
