import { act, render } from "@testing-library/react";
import { ok } from "../../bridge/result";
import type { WorkerEvent } from "../../daemons/dispatch-types";
import { installFakeEventSource, type FakeEventSource } from "../../daemons/testing/fake-event-source";
import { mergeEvents, useJobEvents, type HistoryLoader, type JobEventsState } from "./job-events";
import { useLiveRefresh } from "./live-refresh";
import { useRead } from "../../utils/reads";
import { noteDaemonAnswered } from "../../daemons/answering";

let Source: typeof FakeEventSource;
beforeEach(() => {
  vi.useFakeTimers();
  Source = installFakeEventSource();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const ev = (seq: number, type = "log"): WorkerEvent => ({ seq, type, t: `t${seq}` });

describe("useLiveRefresh", () => {
  function Live({ onRefresh }: { onRefresh: () => void }) {
    const { connected } = useLiveRefresh({ refresh: async () => onRefresh(), soon: (ms) => void setTimeout(onRefresh, ms) });
    return <span>{connected ? "live" : "offline"}</span>;
  }
  // The list behind it: one read at mount, then the live refresh's.
  function LiveList({ reader }: { reader: () => Promise<ReturnType<typeof ok<number>>> }) {
    const read = useRead(reader);
    useLiveRefresh(read);
    return null;
  }

  it("gives twenty transitions within half a second one read 600 ms after the last", async () => {
    const onRefresh = vi.fn(async () => ok(1));
    render(<LiveList reader={onRefresh} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    onRefresh.mockClear();
    const stream = Source.open("/events")[0]!;
    expect(stream.url).toBe("http://127.0.0.1:9790/events");
    for (let i = 0; i < 20; i++) {
      await act(() => stream.send("transition", "{}"));
      await act(() => vi.advanceTimersByTimeAsync(25));
    }
    expect(onRefresh).not.toHaveBeenCalled();
    // The last came at 475 ms.
    await act(() => vi.advanceTimersByTimeAsync(574));
    expect(onRefresh).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(onRefresh).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(onRefresh).toHaveBeenCalledTimes(1);
  });

  it("is not live while the dispatch daemon leaves a request unanswered, though its stream is open", async () => {
    const { getByText } = render(<Live onRefresh={vi.fn()} />);
    await act(() => Source.open()[0]!.open());
    getByText("live");
    act(() => noteDaemonAnswered("dispatch", false, "list"));
    getByText("offline");
    // Another request answered does not make the list's read live again.
    act(() => noteDaemonAnswered("dispatch", true, "health"));
    getByText("offline");
    act(() => noteDaemonAnswered("dispatch", true, "list"));
    getByText("live");
  });

  it("stays live when a one-off request times out", async () => {
    const { getByText } = render(<Live onRefresh={vi.fn()} />);
    await act(() => Source.open()[0]!.open());
    for (const request of ["cancel", "force", "override-conflict", "enqueue", "logs", "status"]) {
      act(() => noteDaemonAnswered("dispatch", false, request));
      getByText("live");
    }
  });

  it("says why it is not live: the stream's reason, or the unanswered read's", async () => {
    function Why() {
      const live = useLiveRefresh({ refresh: async () => undefined, soon: () => undefined });
      return <span data-testid="why">{live.connected ? "live" : (live.problem ?? "")}</span>;
    }
    const { getByTestId } = render(<Why />);
    await act(() => Source.open()[0]!.fail(true));
    expect(getByTestId("why").textContent).toBe("the dispatch daemon refused the event stream (HTTP 500)");
    // The refusal's back-off, then a stream that opens.
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => Source.open()[0]!.open());
    expect(getByTestId("why").textContent).toBe("live");
    act(() => noteDaemonAnswered("dispatch", false, "list"));
    expect(getByTestId("why").textContent).toBe("the dispatch daemon did not answer within 10 s");
    act(() => noteDaemonAnswered("dispatch", true, "list"));
    expect(getByTestId("why").textContent).toBe("live");
  });

  it("calls the latest callback every 7 s and closes the stream on unmount", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount, getByText } = render(<Live onRefresh={first} />);
    await act(() => Source.open()[0]!.open());
    getByText("live");
    rerender(<Live onRefresh={second} />);
    await act(() => vi.advanceTimersByTimeAsync(14_000));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(2);
    unmount();
    expect(Source.open()).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(7000));
    expect(second).toHaveBeenCalledTimes(2);
  });
});

describe("useJobEvents", () => {
  let seen: JobEventsState;
  function Job({ id, load }: { id: string; load: HistoryLoader }) {
    seen = useJobEvents(id, load);
    return null;
  }
  const worker = (e: unknown) => JSON.stringify({ jobId: "j1", event: e });

  it("merges live events with the history, dropping duplicates and keeping the history's place", async () => {
    let release: (r: ReturnType<typeof ok<WorkerEvent[]>>) => void = () => {};
    const load: HistoryLoader = () => new Promise((resolve) => (release = resolve));
    render(<Job id="j1" load={load} />);
    const stream = Source.open("jobId=j1")[0]!;
    await act(async () => {
      void stream.send("worker", worker(ev(3)));
      void stream.send("worker", worker(ev(4, "todo")));
      void stream.send("worker", "{broken");
      await stream.send("worker", worker({ seq: "5", type: "log", t: "x" }));
    });
    expect(seen).toMatchObject({ loading: true, lastTodo: ev(4, "todo") });
    await act(async () => release(ok([ev(1), ev(2, "todo"), ev(3)])));
    expect(seen.events.map((e) => e.seq)).toEqual([1, 2, 3, 4]);
    expect(seen).toMatchObject({ loading: false, historyError: null, lastTodo: ev(4, "todo") });
  });

  it("says why the feed is not live, and drops the reason once it is", async () => {
    render(<Job id="j1" load={async () => ok([])} />);
    await act(() => Source.open("jobId=j1")[0]!.fail(true));
    expect(seen).toMatchObject({ connected: false, problem: "the dispatch daemon refused the event stream (HTTP 500)" });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => Source.open("jobId=j1")[0]!.open());
    expect(seen).toMatchObject({ connected: true, problem: null });
  });

  it("shows a history failure in dispatch's words and starts afresh for another job", async () => {
    const load: HistoryLoader = async (id) => (id === "j1" ? { ok: false, error: new Error("dispatch logs failed: could not reach http://127.0.0.1:9790: refused") } : ok([ev(9)]));
    const { rerender } = render(<Job id="j1" load={load} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen.historyError).toBe("the dispatch daemon is not running");
    rerender(<Job id="j2" load={load} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen).toMatchObject({ historyError: null, loading: false, events: [ev(9)] });
    expect(Source.open("jobId=j1")).toEqual([]);
  });

  it("applies a burst of worker events in one update, keeping the newest 300", async () => {
    let renders = 0;
    const load: HistoryLoader = async () => ok([ev(-1)]);
    function Counted() {
      seen = useJobEvents("j1", load);
      renders += 1;
      return null;
    }
    render(<Counted />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const stream = Source.open("jobId=j1")[0]!;
    await act(() => stream.open());
    const burst = Array.from({ length: 5000 }, (_, i) => `event: worker\ndata: ${worker(ev(i, i === 10 ? "todo" : "log"))}\n\n`).join("");
    const before = renders;
    await act(() => stream.write(burst));
    expect(renders - before).toBe(1);
    expect(seen.events.map((e) => e.seq)).toEqual(Array.from({ length: 300 }, (_, i) => 4700 + i));
  });

  it("keeps the newest 300", () => {
    const history = Array.from({ length: 300 }, (_, i) => ev(i));
    const live = Array.from({ length: 250 }, (_, i) => ev(1000 + i));
    const merged = mergeEvents(history, live);
    expect(merged).toHaveLength(300);
    expect(merged[0]?.seq).toBe(250);
    expect(merged[50]?.seq).toBe(1000);
  });
});
