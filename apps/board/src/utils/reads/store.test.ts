import { runStarted } from "../runs-out";
import { createReadStore, type ReadAnswer, type ReadContext } from ".";

type Answer = ReadAnswer<string, Error>;
const good = (value: string): Answer => ({ ok: true, value });
const bad = (message: string): Answer => ({ ok: false, error: new Error(message) });
const named = (e: Error) => (e.message.includes("daemon") ? ("down" as const) : null);

/** Reads that answer when told, in any order; each records what it was told. */
function scriptedReads<T = string>() {
  const answers: ((a: ReadAnswer<T, Error>) => Promise<void>)[] = [];
  const told: ReadContext<T>[] = [];
  const read = vi.fn(
    (context: ReadContext<T>) =>
      new Promise<ReadAnswer<T, Error>>((resolve) => {
        told.push(context);
        answers.push(async (a) => {
          resolve(a);
          for (let i = 0; i < 4; i++) await Promise.resolve();
        });
      }),
  );
  /** Answers the n-th read started. */
  const answer = (n: number, a: ReadAnswer<T, Error>) => answers[n]!(a);
  return { read, answer, told };
}
describe("createReadStore", () => {
  test("one read at a time: refreshes asked during one run exactly one more after it; each waits for a read started after it", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read);
    store.start();
    expect(read).toHaveBeenCalledTimes(1);
    let firstDone = false;
    const first = store.refresh().then(() => (firstDone = true));
    void store.refresh();
    void store.refresh();
    await answer(0, good("before"));
    expect(firstDone).toBe(false);
    expect(read).toHaveBeenCalledTimes(2);
    await answer(1, good("after"));
    await first;
    expect(read).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot().state).toEqual({ kind: "ready", value: "after", refreshError: null });
  });

  test("reading and askedReading: a refresh marks a read out, an asked one marks it asked, both clear when it lands", async () => {
    const { read, answer, told } = scriptedReads();
    const store = createReadStore(read);
    store.start();
    await answer(0, good("a"));
    expect(store.getSnapshot()).toMatchObject({ reading: false, askedReading: false });
    void store.refresh();
    expect(store.getSnapshot()).toMatchObject({ reading: true, askedReading: false });
    void store.ask();
    expect(store.getSnapshot()).toMatchObject({ reading: true, askedReading: true });
    await answer(1, good("b"));
    expect(store.getSnapshot()).toMatchObject({ reading: true, askedReading: true });
    await answer(2, good("c"));
    expect(store.getSnapshot()).toMatchObject({ reading: false, askedReading: false });
    expect(told.map((t) => t.asked)).toEqual([false, false, true]);
  });

  test("each read is told the value shown before it", async () => {
    const { read, answer, told } = scriptedReads();
    const store = createReadStore(read);
    store.start();
    await answer(0, good("one"));
    void store.refresh();
    await answer(1, bad("offline"));
    void store.refresh();
    expect(told.map((t) => t.previous)).toEqual([null, "one", "one"]);
  });

  test("a new key starts over at loading, and the older key's answer is never drawn", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read);
    const drawn: string[] = [];
    store.subscribe(() => {
      const { state } = store.getSnapshot();
      if (state.kind === "ready" && drawn.at(-1) !== state.value) drawn.push(state.value);
    });
    store.start("a");
    await answer(0, good("a's"));
    void store.refresh();
    store.start("b");
    expect(store.getSnapshot().state).toEqual({ kind: "loading" });
    expect(store.getSnapshot().askedReading).toBe(true);
    await answer(1, good("a's, late"));
    expect(store.getSnapshot().state).toEqual({ kind: "loading" });
    await answer(2, good("b's"));
    expect(drawn).toEqual(["a's", "b's"]);
    expect(store.getSnapshot().askedReading).toBe(false);
  });

  test("keeping over a key change: the shown value stays, marked, until the new key's answer; the older answer is dropped", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read, { onKeyChange: "keep" });
    store.start("a");
    await answer(0, good("a's"));
    void store.refresh();
    store.start("b");
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "a's" }, placeholder: true, askedReading: true });
    await answer(1, good("a's, late"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "a's" }, placeholder: true });
    await answer(2, good("b's"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "b's" }, placeholder: false, askedReading: false });
  });

  test("a new page keeps the shown value, even where a new key starts over; the read gets it to add to; the older read is dropped", async () => {
    const { read, answer, told } = scriptedReads();
    const store = createReadStore(read);
    store.start("a", "1");
    await answer(0, good("page 1"));
    void store.ask();
    store.start("a", "2");
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "page 1" }, placeholder: true, reading: true, askedReading: true });
    expect(told[2]).toEqual({ previous: "page 1", asked: true });
    await answer(1, good("page 1, late"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "page 1" }, placeholder: true });
    await answer(2, bad("page 2 failed"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "page 1", refreshError: "page 2 failed" }, placeholder: false, askedReading: false });
    // Another key with its first page starts over at loading.
    store.start("b", "1");
    expect(store.getSnapshot().state).toEqual({ kind: "loading" });
  });

  test("a named failure keeps the last good value beside it, and a plain failure after it (a timeout while restarting) keeps it ready", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read, { named });
    store.start();
    await answer(0, good("jobs"));
    void store.refresh();
    await answer(1, bad("daemon down"));
    expect(store.getSnapshot().state).toEqual({ kind: "named", named: "down", message: "daemon down", last: "jobs" });
    void store.refresh();
    await answer(2, bad("timed out"));
    expect(store.getSnapshot().state).toEqual({ kind: "ready", value: "jobs", refreshError: "timed out" });
  });

  test("an unchanged answer keeps the shown objects, so the snapshot does not change", async () => {
    const { read, answer } = scriptedReads<{ rows: { id: string }[] }>();
    const store = createReadStore(read);
    store.start();
    await answer(0, { ok: true, value: { rows: [{ id: "a" }] } });
    const shown = store.getSnapshot();
    const listener = vi.fn();
    store.subscribe(listener);
    void store.refresh();
    await answer(1, { ok: true, value: { rows: [{ id: "a" }] } });
    expect(store.getSnapshot().state).toBe(shown.state);
  });

  test("after stop nothing lands and waiting callers are let go; a start again reads under what is shown", async () => {
    const { read, answer } = scriptedReads();
    const onValue = vi.fn();
    const store = createReadStore(read, { onValue });
    store.start("k");
    await answer(0, good("shown"));
    const waiting = store.refresh();
    store.stop();
    await waiting;
    await answer(1, good("late"));
    expect(onValue).toHaveBeenCalledTimes(1);
    store.start("k");
    expect(store.getSnapshot().state).toMatchObject({ kind: "ready", value: "shown" });
    await answer(2, good("again"));
    expect(store.getSnapshot().state).toMatchObject({ kind: "ready", value: "again" });
  });

  test("a read that runs only on a change keeps its answer when started again for the same key; one whose answer was dropped by the stop reads again", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read, { readOnReturn: false });
    store.start("k");
    await answer(0, good("kept"));
    store.stop();
    store.start("k");
    expect(read).toHaveBeenCalledTimes(1);
    store.start("other");
    store.stop();
    await answer(1, good("landed while hidden"));
    store.start("other");
    expect(read).toHaveBeenCalledTimes(3);
  });

  test("a view shown again while its read is out starts no second run and shows that read's answer when it lands", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read);
    store.start("k");
    for (let i = 0; i < 3; i++) {
      store.stop();
      store.start("k");
    }
    expect(read).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot().reading).toBe(true);
    await answer(0, good("first"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "first" }, reading: false });
  });

  test("a hung read holds the next one until it fails, then the refresh asked meanwhile runs", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read);
    store.start();
    let refreshed = false;
    void store.ask().then(() => (refreshed = true));
    void store.refresh();
    expect(read).toHaveBeenCalledTimes(1);
    await answer(0, bad("orlim-dispatch list did not answer within 30 s"));
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "failed" }, reading: true, askedReading: true });
    expect(read).toHaveBeenCalledTimes(2);
    await answer(1, good("jobs"));
    expect(refreshed).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ state: { kind: "ready", value: "jobs" }, reading: false });
  });

  test("reset starts over at loading and drops the read that was out", async () => {
    const { read, answer } = scriptedReads();
    const store = createReadStore(read);
    store.start();
    await answer(0, good("one"));
    void store.refresh();
    const done = store.reset();
    expect(store.getSnapshot().state).toEqual({ kind: "loading" });
    await answer(1, good("dropped"));
    expect(store.getSnapshot().state).toEqual({ kind: "loading" });
    await answer(2, good("fresh"));
    await done;
    expect(store.getSnapshot().state).toMatchObject({ kind: "ready", value: "fresh" });
  });

  test("a read that throws or rejects lands as a failure and the store goes on", async () => {
    let n = 0;
    const store = createReadStore<string>(() => {
      n += 1;
      if (n === 1) throw new Error("thrown");
      if (n === 2) return Promise.reject(new Error("rejected"));
      return Promise.resolve(good("fine"));
    });
    const seen: string[] = [];
    store.subscribe(() => {
      const { state } = store.getSnapshot();
      if (state.kind !== "loading" && !store.getSnapshot().reading) seen.push(state.kind === "failed" ? state.message : state.kind === "ready" ? state.value : "?");
    });
    store.start();
    await vi.waitFor(() => expect(seen).toEqual(["thrown"]));
    await store.refresh();
    await store.refresh();
    expect(seen).toEqual(["thrown", "rejected", "fine"]);
  });

  describe("timers", () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    test("polls the interval after each answer; a value that says no poll stops it", async () => {
      let status = "running";
      const read = vi.fn(async () => good(status));
      const store = createReadStore(read, { pollMs: (v) => (v === "blocked" ? null : 3_000) });
      store.start();
      await vi.advanceTimersByTimeAsync(0);
      await vi.advanceTimersByTimeAsync(2_999);
      expect(read).toHaveBeenCalledTimes(1);
      status = "blocked";
      await vi.advanceTimersByTimeAsync(1);
      expect(read).toHaveBeenCalledTimes(2);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(read).toHaveBeenCalledTimes(2);
      store.stop();
    });

    /** A store started, its first read done. */
    async function started() {
      const read = vi.fn(async () => good("x"));
      const store = createReadStore(read);
      store.start();
      await vi.advanceTimersByTimeAsync(0);
      return { read, store };
    }

    test("events in a burst give one read, the delay after the last", async () => {
      const { read, store } = await started();
      store.soon(500);
      await vi.advanceTimersByTimeAsync(400);
      store.soon(500);
      await vi.advanceTimersByTimeAsync(499);
      expect(read).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(read).toHaveBeenCalledTimes(2);
      await vi.advanceTimersByTimeAsync(5_000);
      expect(read).toHaveBeenCalledTimes(2);
      store.stop();
    });

    test("a steady stream of events is still read, within twice the delay of the first and then of each read", async () => {
      const { read, store } = await started();
      const at: number[] = [];
      read.mockImplementation(async () => {
        at.push(Date.now());
        return good("x");
      });
      const t0 = Date.now();
      for (let i = 0; i < 30; i++) {
        store.soon(600);
        await vi.advanceTimersByTimeAsync(100);
      }
      const times = [0, ...at.map((t) => t - t0)];
      expect(times).toEqual([0, 1200, 2400]);
      store.stop();
    });

    test("a read out 10 s is said slow by its program; the failure at its limit stays said when the read owed behind it answers at once", async () => {
      const { read, answer } = scriptedReads();
      const runs: (() => void)[] = [];
      // Each read runs one program; another view's check was out before this one started.
      runs.push(runStarted("orlim-foreman check"));
      await vi.advanceTimersByTimeAsync(5);
      const store = createReadStore((context: ReadContext<string>) => {
        runs.push(runStarted("orlim-scheduler list"));
        return read(context);
      });
      store.start();
      await answer(0, good("a"));
      runs[1]!();
      void store.refresh();
      await vi.advanceTimersByTimeAsync(9_999);
      expect(store.getSnapshot().slow).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      expect(store.getSnapshot().slow).toBe("orlim-scheduler list has not answered for 10 s");
      void store.ask();
      await vi.advanceTimersByTimeAsync(20_000);
      runs[2]!();
      await answer(1, bad("orlim-scheduler list did not answer within 30 s"));
      expect(store.getSnapshot()).toMatchObject({ slow: null, askedReading: true });
      await answer(2, good("b"));
      expect(store.getSnapshot()).toMatchObject({ slow: null, state: { kind: "ready", value: "b", refreshError: "orlim-scheduler list did not answer within 30 s" } });
      // The read after that one says what it finds.
      void store.refresh();
      await answer(3, good("c"));
      expect(store.getSnapshot().state).toEqual({ kind: "ready", value: "c", refreshError: null });
      await vi.advanceTimersByTimeAsync(20_000);
      expect(store.getSnapshot().slow).toBeNull();
      for (const end of runs) end();
      store.stop();
    });

    test("a stopped store neither polls nor reads on events", async () => {
      const read = vi.fn(async () => good("x"));
      const store = createReadStore(read, { pollMs: 1_000 });
      store.start();
      await vi.advanceTimersByTimeAsync(0);
      store.soon(10);
      store.stop();
      await vi.advanceTimersByTimeAsync(10_000);
      expect(read).toHaveBeenCalledTimes(1);
    });
  });
});
