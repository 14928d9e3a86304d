import {
  hashKey,
  initialReadModel,
  nextReadState,
  readStep,
  type ReadAnswer,
  type ReadEffect,
  type ReadEvent,
  type ReadModel,
  type ReadRules,
  type ReadState,
} from "./rules";

type Answer = ReadAnswer<string, Error>;
const good = (value: string): Answer => ({ ok: true, value });
const bad = (message: string): Answer => ({ ok: false, error: new Error(message) });
const named = (e: Error) => (e.message.includes("daemon") ? ("down" as const) : null);

describe("readStep: every rule, model × event", () => {
  type M = ReadModel<string, "down">;
  const ready: ReadState<string, "down"> = { kind: "ready", value: "a", refreshError: null };
  const noted: ReadState<string, "down"> = { kind: "ready", value: "a", refreshError: "old" };
  const down: ReadState<string, "down"> = { kind: "named", named: "down", message: "x", last: "a" };
  const downEmpty: ReadState<string, "down"> = { kind: "named", named: "down", message: "x", last: null };
  /** A shown store for key "k" with one read done; `over` changes it. */
  const model = (over: Partial<M> = {}): M => ({ ...initialReadModel<string, "down">(), shown: true, key: "k", state: ready, nextId: 1, ...over });
  const out = (id: number, asked = false, afterSlow = false) => ({ id, asked, afterSlow });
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
    ["soon starts its delay", model(), { type: "soon-asked", delayMs: 600, at: 1000 }, { soon: { firstAt: 1000, dueAt: 1600 }, out: null }, [{ do: "soon", at: 1600 }]],
    ["each call of soon restarts the delay", model({ soon: { firstAt: 1000, dueAt: 1600 } }), { type: "soon-asked", delayMs: 600, at: 1300 }, { soon: { firstAt: 1000, dueAt: 1900 } }, [{ do: "soon", at: 1900 }]],
    ["no read waits past twice the delay after the first call", model({ soon: { firstAt: 1000, dueAt: 2100 } }), { type: "soon-asked", delayMs: 600, at: 1800 }, { soon: { firstAt: 1000, dueAt: 2200 } }, [{ do: "soon", at: 2200 }]],
    ["a call at the longest wait moves nothing", model({ soon: { firstAt: 1000, dueAt: 2200 } }), { type: "soon-asked", delayMs: 600, at: 2000 }, { soon: { firstAt: 1000, dueAt: 2200 } }, []],
    ["soon while hidden does nothing", model({ shown: false }), { type: "soon-asked", delayMs: 600, at: 1000 }, { soon: null }, []],
    ["the soon timer reads", model({ soon: { firstAt: 1000, dueAt: 1600 } }), { type: "soon", at: 1600 }, { soon: null, out: out(1) }, [run(1)]],
    ["a soon timer set before the last call reads nothing", model({ soon: { firstAt: 1000, dueAt: 1900 } }), { type: "soon", at: 1600 }, { soon: { firstAt: 1000, dueAt: 1900 }, out: null }, []],
    ["the soon timer while a read is out owes one", model({ out: out(0), soon: { firstAt: 1000, dueAt: 1600 } }), { type: "soon", at: 1600 }, { owed: { asked: false } }, []],
    ["hidden, a soon read due goes", model({ soon: { firstAt: 1000, dueAt: 1600 } }), { type: "hide" }, { soon: null }, [{ do: "quiet" }]],
    // slow
    ["the read out that has not answered is said slow", model({ out: out(0) }), { type: "slow", id: 0, text: "orlim-x list has not answered for 10 s" }, { slow: { id: 0, text: "orlim-x list has not answered for 10 s" } }, []],
    ["a read no longer out is not said slow", model({ out: out(1) }), { type: "slow", id: 0, text: "t" }, { slow: null }, []],
    ["the slow read's answer ends the note", model({ out: out(0), slow: { id: 0, text: "t" } }), { type: "answer", id: 0, answer: good("b") }, { slow: null, state: { kind: "ready", value: "b", refreshError: null } }, [{ do: "settle", id: 0 }, { do: "value", value: "b" }, { do: "poll" }]],
    ["a slow read that fails hands its note to the read owed", model({ out: out(0), owed: { asked: true }, slow: { id: 0, text: "t" } }), { type: "answer", id: 0, answer: bad("did not answer") }, { state: { ...ready, refreshError: "did not answer" }, slow: null, out: out(1, true, true) }, [{ do: "settle", id: 0 }, run(1, true)]],
    ["the read owed behind a slow failure answers: the failure stays said", model({ state: noted, out: out(1, true, true) }), { type: "answer", id: 1, answer: good("b") }, { state: { kind: "ready", value: "b", refreshError: "old" } }, [{ do: "settle", id: 1 }, { do: "value", value: "b" }, { do: "poll" }]],
    ["the read owed behind a slow failure fails: its own failure is said", model({ state: noted, out: out(1, true, true) }), { type: "answer", id: 1, answer: bad("no") }, { state: { ...ready, refreshError: "no" } }, [{ do: "settle", id: 1 }, { do: "poll" }]],
    ["reset starts over and drops what is out", model({ out: out(0), owed: { asked: false } }), { type: "reset" }, { state: { kind: "loading" }, out: out(1, true), owed: null }, [run(1, true)]],
  ])("%s", (_, before, event, after, effects, rules = { named }) => {
    const [next, done] = readStep(before, event, rules);
    expect(next).toMatchObject(after);
    expect(done).toEqual(effects);
  });

  test("twenty transitions within half a second give one read, 600 ms after the last", () => {
    let m: M = model();
    const timers: number[] = [];
    const runs: number[] = [];
    const step = (event: ReadEvent<string, Error>, at: number) => {
      const [next, effects] = readStep(m, event, { named });
      m = next;
      for (const effect of effects) {
        if (effect.do === "soon") timers.push(effect.at);
        if (effect.do === "run") runs.push(at);
      }
    };
    for (let i = 0; i < 20; i++) step({ type: "soon-asked", delayMs: 600, at: Math.round((i * 500) / 19) }, 0);
    // Every timer set fires, each at its own time; only the last is due.
    for (const at of [...timers].sort((a, b) => a - b)) step({ type: "soon", at }, at);
    expect(runs).toEqual([1100]);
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
