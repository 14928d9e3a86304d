import {
  createReadStore,
  hashKey,
  initialReadModel,
  nextReadState,
  readStep,
  type ReadAnswer,
  type ReadContext,
  type ReadEffect,
  type ReadEvent,
  type ReadModel,
  type ReadRules,
  type ReadState,
} from "./reads";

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

describe("readStep: every rule, model × event", () => {
  type M = ReadModel<string, "down">;
  const ready: ReadState<string, "down"> = { kind: "ready", value: "a", refreshError: null };
  const noted: ReadState<string, "down"> = { kind: "ready", value: "a", refreshError: "old" };
  const down: ReadState<string, "down"> = { kind: "named", named: "down", message: "x", last: "a" };
  const downEmpty: ReadState<string, "down"> = { kind: "named", named: "down", message: "x", last: null };
  /** A shown store for key "k" with one read done; `over` changes it. */
  const model = (over: Partial<M> = {}): M => ({ ...initialReadModel<string, "down">(), shown: true, key: "k", state: ready, nextId: 1, ...over });
  const out = (id: number, asked = false) => ({ id, asked });
  const run = (id: number, asked = false) => ({ do: "run", id, asked }) as const;
  const keep: ReadRules<string, Error, "down"> = { named, onKeyChange: "keep" };
  const once: ReadRules<string, Error, "down"> = { named, readOnReturn: false };
  test.each<[string, M, ReadEvent<string, Error>, Partial<M>, ReadEffect<string>[], ReadRules<string, Error, "down">?]>([
    // show / hide
    ["the first show reads at loading", initialReadModel(), { type: "show", key: "k", page: "" }, { shown: true, key: "k", state: { kind: "loading" }, out: out(0) }, [run(0)]],
    ["shown again reads under what it shows", model({ shown: false }), { type: "show", key: "k", page: "" }, { shown: true, state: ready, out: out(1) }, [run(1)]],
    ["shown again while its read is out waits for it", model({ shown: false, out: out(0) }), { type: "show", key: "k", page: "" }, { shown: true, out: out(0) }, []],
    ["shown again, a read run only by a change keeps its answer", model({ shown: false }), { type: "show", key: "k", page: "" }, { shown: true, out: null }, [{ do: "poll" }], once],
    ["shown again with another key starts over", model({ shown: false }), { type: "show", key: "j", page: "" }, { key: "j", state: { kind: "loading" }, out: out(1, true) }, [run(1, true)]],
    ["hidden, the read out stays out and what was owed goes", model({ out: out(0), owed: { asked: true } }), { type: "hide" }, { shown: false, out: out(0), owed: null }, [{ do: "quiet" }]],
    // key / page
    ["a new key drops what is out and starts over", model({ out: out(0), owed: { asked: false } }), { type: "key", key: "j", page: "" }, { key: "j", state: { kind: "loading" }, out: out(1, true), owed: null }, [run(1, true)]],
    ["a new key, kept: the value stays as a placeholder", model({ out: out(0) }), { type: "key", key: "j", page: "" }, { key: "j", state: ready, placeholder: true, previousQuery: true, out: out(1, true) }, [run(1, true)], keep],
    ["a new key, kept, with nothing shown yet is loading", model({ state: { kind: "failed", message: "no" } }), { type: "key", key: "j", page: "" }, { state: { kind: "loading" }, placeholder: false }, [run(1, true)], keep],
    ["a new page keeps the value even where a key starts over", model(), { type: "page", key: "k", page: "2" }, { page: "2", state: ready, placeholder: true, previousQuery: false, out: out(1, true) }, [run(1, true)]],
    ["a key change while hidden waits for the show", model({ shown: false }), { type: "key", key: "j", page: "" }, { key: "k", out: null }, []],
    // answer
    ["the first answer lands", model({ state: { kind: "loading" }, out: out(0) }), { type: "answer", id: 0, answer: good("a") }, { state: ready, out: null }, [{ do: "settle", id: 0 }, { do: "value", value: "a" }, { do: "poll" }]],
    ["a first read that fails", model({ state: { kind: "loading" }, out: out(0) }), { type: "answer", id: 0, answer: bad("no") }, { state: { kind: "failed", message: "no" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a failed refresh keeps the value", model({ out: out(0) }), { type: "answer", id: 0, answer: bad("no") }, { state: { ...ready, refreshError: "no" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a good read clears the note", model({ state: noted, out: out(0) }), { type: "answer", id: 0, answer: good("b") }, { state: { kind: "ready", value: "b", refreshError: null } }, [{ do: "settle", id: 0 }, { do: "value", value: "b" }, { do: "poll" }]],
    ["a named failure wins over the value and keeps it", model({ out: out(0) }), { type: "answer", id: 0, answer: bad("daemon down") }, { state: { ...down, message: "daemon down" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a named failure on the first read has no value", model({ state: { kind: "loading" }, out: out(0) }), { type: "answer", id: 0, answer: bad("daemon down") }, { state: { ...downEmpty, message: "daemon down" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a second named failure keeps the value the first kept", model({ state: down, out: out(0) }), { type: "answer", id: 0, answer: bad("daemon gone") }, { state: { ...down, message: "daemon gone" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a plain failure after a named state keeps its value", model({ state: down, out: out(0) }), { type: "answer", id: 0, answer: bad("timed out") }, { state: { ...ready, refreshError: "timed out" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a plain failure after a named state with no value is a failure", model({ state: downEmpty, out: out(0) }), { type: "answer", id: 0, answer: bad("timed out") }, { state: { kind: "failed", message: "timed out" } }, [{ do: "settle", id: 0 }, { do: "poll" }]],
    ["a good read after a named state", model({ state: down, out: out(0) }), { type: "answer", id: 0, answer: good("c") }, { state: { kind: "ready", value: "c", refreshError: null } }, [{ do: "settle", id: 0 }, { do: "value", value: "c" }, { do: "poll" }]],
    ["the new key's answer ends the placeholder", model({ placeholder: true, previousQuery: true, out: out(3, true) }), { type: "answer", id: 3, answer: good("b") }, { placeholder: false, previousQuery: false, state: { kind: "ready", value: "b", refreshError: null } }, [{ do: "settle", id: 3 }, { do: "value", value: "b" }, { do: "poll" }]],
    ["a dropped read's answer is never drawn", model({ placeholder: true, out: out(3, true) }), { type: "answer", id: 2, answer: good("old") }, { placeholder: true, state: ready, out: out(3, true) }, []],
    ["an answer while hidden does not land, and the read is no longer out", model({ shown: false, out: out(0) }), { type: "answer", id: 0, answer: good("late") }, { state: ready, out: null }, [{ do: "settle", id: 0 }]],
    ["the read owed runs once the one out lands", model({ out: out(0), owed: { asked: true } }), { type: "answer", id: 0, answer: bad("timed out") }, { out: out(1, true), owed: null }, [{ do: "settle", id: 0 }, run(1, true)]],
    // poll / focus / asked / soon / reset
    ["a poll reads", model(), { type: "poll", windowHidden: false }, { out: out(1) }, [run(1)]],
    ["a poll while the window is hidden waits for it", model(), { type: "poll", windowHidden: true }, { out: null, missedPoll: true }, []],
    ["the window back after a missed poll reads", model({ missedPoll: true }), { type: "focus", due: false }, { out: out(1), missedPoll: false }, [run(1)]],
    ["the window back too soon does not", model(), { type: "focus", due: false }, { out: null }, []],
    ["the window back, due, reads", model(), { type: "focus", due: true }, { out: out(1) }, [run(1)]],
    ["asked while a read is out owes one, asked", model({ out: out(0) }), { type: "asked", asked: true }, { out: out(0), owed: { asked: true } }, []],
    ["a background ask keeps an asked one owed", model({ out: out(0), owed: { asked: true } }), { type: "asked", asked: false }, { owed: { asked: true } }, []],
    ["asked while hidden does nothing", model({ shown: false }), { type: "asked", asked: true }, { out: null, owed: null }, []],
    ["the soon timer reads", model(), { type: "soon" }, { out: out(1) }, [run(1)]],
    ["the soon timer while a read is out owes one", model({ out: out(0) }), { type: "soon" }, { owed: { asked: false } }, []],
    ["reset starts over and drops what is out", model({ out: out(0), owed: { asked: false } }), { type: "reset" }, { state: { kind: "loading" }, out: out(1, true), owed: null }, [run(1, true)]],
  ])("%s", (_, before, event, after, effects, rules = { named }) => {
    const [next, done] = readStep(before, event, rules);
    expect(next).toMatchObject(after);
    expect(done).toEqual(effects);
  });

  test("the same failure again is the same state, so nothing draws again", () => {
    const noted: ReadState<string> = { kind: "ready", value: "a", refreshError: "no" };
    expect(nextReadState(noted, bad("no"))).toBe(noted);
  });
});

describe("hashKey", () => {
  test.each<[string, Parameters<typeof hashKey>[0], Parameters<typeof hashKey>[0], boolean]>([
    ["field order does not matter", ["runs", { a: 1, b: 2 }], ["runs", { b: 2, a: 1 }], true],
    ["a changed filter is another key", ["runs", { statuses: ["running"] }], ["runs", { statuses: ["blocked"] }], false],
    ["a null context differs from none", ["runs", null], ["runs"], false],
    ["a text key is itself", "ctx-1", "ctx-1", true],
  ])("%s", (_, a, b, same) => {
    expect(hashKey(a) === hashKey(b)).toBe(same);
  });
});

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

    test("events in a burst give one read, the delay after the first", async () => {
      const { read, store } = await started();
      store.soon(500);
      await vi.advanceTimersByTimeAsync(400);
      store.soon(500);
      await vi.advanceTimersByTimeAsync(99);
      expect(read).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(read).toHaveBeenCalledTimes(2);
      await vi.advanceTimersByTimeAsync(5_000);
      expect(read).toHaveBeenCalledTimes(2);
      store.stop();
    });

    test("a steady stream of events reads within the delay of the first, then once per delay", async () => {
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
      const times = at.map((t) => t - t0);
      expect(times[0]).toBeLessThanOrEqual(600);
      expect(times.length).toBeGreaterThanOrEqual(4);
      for (let i = 1; i < times.length; i++) expect(times[i]! - times[i - 1]!).toBeGreaterThanOrEqual(600);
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
