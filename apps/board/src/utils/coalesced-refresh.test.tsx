import { renderHook } from "@testing-library/react";
import { createCoalescedRefresh, useCoalescedRefresh } from "./coalesced-refresh";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function deferred() {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

test("a burst of triggers within the delay runs the callback once, after the last trigger's delay", () => {
  const callback = vi.fn();
  const refresh = createCoalescedRefresh(() => callback, () => 250);
  refresh.trigger();
  vi.advanceTimersByTime(200);
  refresh.trigger();
  vi.advanceTimersByTime(200);
  refresh.trigger();
  vi.advanceTimersByTime(249);
  expect(callback).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(callback).toHaveBeenCalledTimes(1);
});

test("triggers during a run owe exactly one more run, which waits for the delay after the run ends", async () => {
  const runs: Array<ReturnType<typeof deferred>> = [];
  const callback = vi.fn(() => {
    const run = deferred();
    runs.push(run);
    return run.promise;
  });
  const refresh = createCoalescedRefresh(() => callback, () => 100);
  refresh.trigger();
  vi.advanceTimersByTime(100);
  expect(callback).toHaveBeenCalledTimes(1);

  refresh.trigger();
  refresh.trigger();
  refresh.trigger();
  vi.advanceTimersByTime(1000);
  expect(callback).toHaveBeenCalledTimes(1); // never overlaps the run in flight

  runs[0]!.resolve();
  await vi.advanceTimersByTimeAsync(99);
  expect(callback).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(callback).toHaveBeenCalledTimes(2);

  runs[1]!.resolve();
  await vi.advanceTimersByTimeAsync(1000);
  expect(callback).toHaveBeenCalledTimes(2);
});

test("a callback that throws or rejects is logged and ends its run, so the owed run still comes", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const failure = new Error("boom");
  const gate = deferred();
  const calls: string[] = [];
  let mode: "throw" | "reject" | "ok" = "reject";
  const callback = () => {
    calls.push(mode);
    if (mode === "throw") throw failure;
    if (mode === "reject") return gate.promise;
    return undefined;
  };
  const refresh = createCoalescedRefresh(() => callback, () => 10);

  refresh.trigger();
  vi.advanceTimersByTime(10);
  refresh.trigger(); // owed while the first run is in flight
  mode = "throw";
  gate.reject(failure);
  await vi.advanceTimersByTimeAsync(10);
  expect(error).toHaveBeenCalledWith("[board] coalesced refresh callback rejected", failure);
  expect(error).toHaveBeenCalledWith("[board] coalesced refresh callback threw", failure);

  mode = "ok";
  refresh.trigger();
  vi.advanceTimersByTime(10);
  expect(calls).toEqual(["reject", "throw", "ok"]);
});

test("the hook runs the latest callback and does nothing after unmount", () => {
  const first = vi.fn();
  const second = vi.fn();
  const { result, rerender, unmount } = renderHook(({ callback }) => useCoalescedRefresh(callback, 50), {
    initialProps: { callback: first },
  });
  const trigger = result.current;
  trigger();
  rerender({ callback: second });
  expect(result.current).toBe(trigger);
  vi.advanceTimersByTime(50);
  expect(first).not.toHaveBeenCalled();
  expect(second).toHaveBeenCalledTimes(1);

  trigger();
  unmount();
  trigger();
  vi.advanceTimersByTime(500);
  expect(second).toHaveBeenCalledTimes(1);
});
