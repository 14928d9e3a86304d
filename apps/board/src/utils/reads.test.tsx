import { act, render, renderHook } from "@testing-library/react";
import { Activity } from "react";
import { createReadLoop, nextReadState, useRead, type ReadAnswer, type ReadState } from "./reads";

type Answer = ReadAnswer<string, Error>;
const good = (value: string): Answer => ({ ok: true, value });
const bad = (message: string): Answer => ({ ok: false, error: new Error(message) });

/** Reads that answer when told, in any order. */
function scriptedReads() {
  const answers: ((a: Answer) => Promise<void>)[] = [];
  const read = vi.fn(
    () =>
      new Promise<Answer>((resolve) => {
        answers.push(async (a) => {
          resolve(a);
          await Promise.resolve();
          await Promise.resolve();
        });
      }),
  );
  /** Answers the n-th read started. */
  const answer = (n: number, a: Answer) => answers[n]!(a);
  return { read, answer };
}

describe("nextReadState", () => {
  const ready: ReadState<string, "down"> = { kind: "ready", value: "a", refreshError: "old" };
  test.each<[string, ReadState<string, "down">, Answer, ReadState<string, "down">]>([
    ["first read fails", { kind: "loading" }, bad("no"), { kind: "failed", message: "no" }],
    ["a failed refresh keeps the value", ready, bad("no"), { kind: "ready", value: "a", refreshError: "no" }],
    ["a good read clears the note", ready, good("b"), { kind: "ready", value: "b", refreshError: null }],
    ["a named failure wins over the value", ready, bad("daemon down"), { kind: "named", named: "down", message: "daemon down" }],
    ["a good read after a named state", { kind: "named", named: "down", message: "x" }, good("c"), { kind: "ready", value: "c", refreshError: null }],
  ])("%s", (_, before, answer, after) => {
    expect(nextReadState(before, answer, { named: (e: Error) => (e.message.includes("daemon") ? "down" : null) })).toEqual(after);
  });
});

describe("createReadLoop", () => {
  test("refreshes asked during a read run exactly one more after it, and each caller waits for a read it asked after", async () => {
    const { read, answer } = scriptedReads();
    const landed: Answer[] = [];
    const loop = createReadLoop(read, (a) => landed.push(a));
    const first = loop.refresh();
    let secondDone = false;
    const second = loop.refresh().then(() => (secondDone = true));
    void loop.refresh();
    expect(read).toHaveBeenCalledTimes(1);
    await answer(0, good("before"));
    await first;
    expect(secondDone).toBe(false);
    expect(read).toHaveBeenCalledTimes(2);
    await answer(1, good("after"));
    await second;
    expect(read).toHaveBeenCalledTimes(2);
    expect(landed).toEqual([good("before"), good("after")]);
  });

  test("a restart drops the answer of the read out before it; its caller waits for the new read", async () => {
    const { read, answer } = scriptedReads();
    const landed: Answer[] = [];
    const loop = createReadLoop(read, (a) => landed.push(a));
    let done = false;
    void loop.refresh().then(() => (done = true));
    loop.restart();
    await answer(1, good("new key"));
    await answer(0, good("old key"));
    expect(landed).toEqual([good("new key")]);
    expect(done).toBe(true);
  });

  test("nothing lands after dispose, and waiting callers are let go", async () => {
    const { read, answer } = scriptedReads();
    const land = vi.fn();
    const loop = createReadLoop(read, land);
    const waiting = loop.refresh();
    loop.dispose();
    await waiting;
    await answer(0, good("late"));
    expect(land).not.toHaveBeenCalled();
  });

  test("a read that throws or rejects lands as a failure and the loop goes on", async () => {
    const landed: Answer[] = [];
    let n = 0;
    const loop = createReadLoop<string, Error>(() => {
      n += 1;
      if (n === 1) throw new Error("thrown");
      if (n === 2) return Promise.reject(new Error("rejected"));
      return Promise.resolve(good("fine"));
    }, (a) => landed.push(a));
    await loop.refresh();
    await loop.refresh();
    await loop.refresh();
    expect(landed.map((a) => (a.ok ? a.value : a.error.message))).toEqual(["thrown", "rejected", "fine"]);
  });
});

describe("useRead", () => {
  test("loading, then the value; a failed refresh keeps it with the note; a new key starts over and drops the old answer", async () => {
    const { read, answer } = scriptedReads();
    const { result, rerender } = renderHook(({ key }) => useRead(read, { key }), { initialProps: { key: "a" } });
    expect(result.current.state).toEqual({ kind: "loading" });
    await act(() => answer(0, good("one")));
    expect(result.current.state).toEqual({ kind: "ready", value: "one", refreshError: null });
    let refreshed!: Promise<void>;
    act(() => void (refreshed = result.current.refresh()));
    await act(() => answer(1, bad("offline")));
    await refreshed;
    expect(result.current.state).toEqual({ kind: "ready", value: "one", refreshError: "offline" });
    expect(result.current.value).toBe("one");

    act(() => void result.current.refresh());
    rerender({ key: "b" });
    expect(result.current.state).toEqual({ kind: "loading" });
    await act(() => answer(3, good("b's")));
    await act(() => answer(2, good("a's, late")));
    expect(result.current.value).toBe("b's");
  });

  test("a disabled read waits; refreshes meanwhile do nothing", async () => {
    const { read, answer } = scriptedReads();
    const { result, rerender } = renderHook(({ enabled }) => useRead(read, { enabled }), { initialProps: { enabled: false } });
    await act(() => result.current.refresh());
    expect(read).not.toHaveBeenCalled();
    rerender({ enabled: true });
    await act(() => answer(0, good("now")));
    expect(result.current.value).toBe("now");
  });

  test("a hidden view shown again reads again under what it shows, not from loading", async () => {
    const { read, answer } = scriptedReads();
    function Probe() {
      const { state } = useRead(read);
      return <p>{state.kind === "ready" ? state.value : state.kind}</p>;
    }
    const view = (mode: "visible" | "hidden") => (
      <Activity mode={mode}>
        <Probe />
      </Activity>
    );
    const { rerender, container } = render(view("visible"));
    await act(() => answer(0, good("shown")));
    rerender(view("hidden"));
    rerender(view("visible"));
    expect(container).toHaveTextContent("shown");
    expect(read).toHaveBeenCalledTimes(2);
    await act(() => answer(1, good("read again")));
    expect(container).toHaveTextContent("read again");
  });

  test("nothing is set after unmount", async () => {
    const { read, answer } = scriptedReads();
    const onValue = vi.fn();
    const errors = vi.spyOn(console, "error");
    const { unmount } = renderHook(() => useRead(read, { onValue }));
    unmount();
    await answer(0, good("late"));
    expect(onValue).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
  });
});
