import { inSlices, stopWalk, yieldToPage } from "./slices";

const range = (n: number) => Array.from({ length: n }, (_, i) => i);

// A task queued before the walk starts: it runs before the walk ends only when the walk yields.
function taskQueuedNow() {
  const seen = { ran: false };
  void yieldToPage().then(() => {
    seen.ran = true;
  });
  return seen;
}

test("a walk whose slice time is spent goes on in a later task, the page's waiting tasks running between", async () => {
  const queued = taskQueuedNow();
  let ranDuringWalk = false;
  const out = await inSlices(range(500), (i) => {
    if (queued.ran) ranDuringWalk = true;
    return i * 2;
  }, 0);
  expect(ranDuringWalk).toBe(true);
  expect(out).toEqual(range(500).map((i) => i * 2));
});

test("a short walk within its slice time runs in one task", async () => {
  const queued = taskQueuedNow();
  let ranDuringWalk = false;
  await inSlices(range(500), () => {
    if (queued.ran) ranDuringWalk = true;
    return null;
  }, 60_000);
  expect(ranDuringWalk).toBe(false);
});

test("a step answering stopWalk ends the walk with null; the items after it are not looked at", async () => {
  const looked: number[] = [];
  const out = await inSlices(range(300), (i) => {
    looked.push(i);
    return i === 150 ? stopWalk : i;
  }, 0);
  expect(out).toBeNull();
  expect(looked.at(-1)).toBe(150);
});
