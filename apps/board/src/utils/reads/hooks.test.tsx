import { act, render, renderHook } from "@testing-library/react";
import { Activity } from "react";
import { createReadStore, useRead, type ReadAnswer } from ".";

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

describe("useRead", () => {
  test("keeping over a key change shows the older value, marked, until the new key's answer; never the older key's late answer", async () => {
    const { read, answer } = scriptedReads();
    const { result, rerender } = renderHook(({ key }) => useRead(read, { key: ["runs", key], onKeyChange: "keep" }), { initialProps: { key: "a" } });
    await act(() => answer(0, good("a's")));
    act(() => void result.current.refresh());
    rerender({ key: "b" });
    expect(result.current).toMatchObject({ value: "a's", placeholder: true, askedReading: true });
    await act(() => answer(1, good("a's, late")));
    expect(result.current).toMatchObject({ value: "a's", placeholder: true });
    await act(() => answer(2, good("b's")));
    expect(result.current).toMatchObject({ value: "b's", placeholder: false, askedReading: false, reading: false });
  });

  test("no render draws the older key's value as the new key's, not even the one before the read starts over", async () => {
    const { read, answer } = scriptedReads();
    const drawn: string[] = [];
    const { rerender } = renderHook(({ key }) => {
      const r = useRead(read, { key });
      drawn.push(`${key}:${r.value ?? r.state.kind}`);
      return r;
    }, { initialProps: { key: "a" } });
    await act(() => answer(0, good("a's")));
    rerender({ key: "b" });
    await act(() => answer(1, good("b's")));
    expect(drawn.filter((d) => d.startsWith("b:"))).not.toContain("b:a's");
    expect(drawn.at(-1)).toBe("b:b's");
  });

  test("a new page keeps the shown value in every render, the first one too, while a new key with it starts over", async () => {
    const { read, answer } = scriptedReads();
    const drawn: string[] = [];
    const { result, rerender } = renderHook(({ key, page }) => {
      const r = useRead(read, { key, page });
      drawn.push(`${key}/${page}:${r.value ?? r.state.kind}${r.askedReading ? " (asked)" : ""}`);
      return r;
    }, { initialProps: { key: "a", page: 1 } });
    await act(() => answer(0, good("a1")));
    drawn.length = 0;
    rerender({ key: "a", page: 2 });
    expect(drawn[0]).toBe("a/2:a1 (asked)");
    expect(result.current).toMatchObject({ value: "a1", placeholder: true });
    await act(() => answer(1, good("a2")));
    expect(result.current).toMatchObject({ value: "a2", placeholder: false, askedReading: false });
    rerender({ key: "b", page: 1 });
    expect(drawn.at(-1)).toBe("b/1:loading (asked)");
  });

  test("the same key in a new array is the same query: no read again", async () => {
    const { read, answer } = scriptedReads();
    const { rerender } = renderHook(({ f }) => useRead(read, { key: ["runs", { statuses: f }] }), { initialProps: { f: ["running"] } });
    await act(() => answer(0, good("x")));
    rerender({ f: ["running"] });
    expect(read).toHaveBeenCalledTimes(1);
  });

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

describe("the window's visibility", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const showWindow = (state: "hidden" | "visible") => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
    document.dispatchEvent(new Event("visibilitychange"));
  };

  test("no poll while the window is hidden; the missed one is read when it is shown", async () => {
    const read = vi.fn(async () => good("x"));
    const store = createReadStore(read, { pollMs: 1_000 });
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    showWindow("hidden");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(read).toHaveBeenCalledTimes(1);
    showWindow("visible");
    await vi.advanceTimersByTimeAsync(0);
    expect(read).toHaveBeenCalledTimes(2);
    store.stop();
  });

  test("a read that polls while hidden goes on polling", async () => {
    const read = vi.fn(async () => good("x"));
    const store = createReadStore(read, { pollMs: 1_000, pollWhileHidden: true });
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    showWindow("hidden");
    await vi.advanceTimersByTimeAsync(3_000);
    expect(read).toHaveBeenCalledTimes(4);
    store.stop();
  });

  test("focus reads again, at most once in the interval since the last read", async () => {
    const read = vi.fn(async () => good("x"));
    const store = createReadStore(read, { focusMinMs: 30_000 });
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event("focus"));
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(30_000);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(read).toHaveBeenCalledTimes(2);
    store.stop();
  });
});
