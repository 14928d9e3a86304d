import { createActionStore, type ActionAnswer } from ".";

type Answer = ActionAnswer<string, Error>;
const good = (value: string): Answer => ({ ok: true, value });
const bad = (message: string): Answer => ({ ok: false, error: new Error(message) });

/** Runs that answer when told; each records its input and target. */
function scriptedRuns() {
  const answers: ((a: Answer) => Promise<void>)[] = [];
  const run = vi.fn(
    (_input: string, _target: string) =>
      new Promise<Answer>((resolve) => {
        answers.push(async (a) => {
          resolve(a);
          for (let i = 0; i < 4; i++) await Promise.resolve();
        });
      }),
  );
  return { run, answer: (n: number, a: Answer) => answers[n]!(a) };
}

describe("createActionStore", () => {
  test("one run per target at a time: presses while it runs send nothing; another target runs beside it", async () => {
    const { run, answer } = scriptedRuns();
    const store = createActionStore(run);
    const first = store.run("row-1", "a");
    expect(await store.run("row-1", "b")).toBeNull();
    void store.run("row-2", "c");
    expect(run.mock.calls).toEqual([
      ["a", "row-1"],
      ["c", "row-2"],
    ]);
    expect(store.stateOf("row-1")).toEqual({ kind: "running", input: "a", answered: null });
    await answer(0, good("done"));
    expect(await first).toEqual(good("done"));
    expect(store.stateOf("row-1")).toEqual({ kind: "settled", input: "a", answer: "done" });
    expect(store.stateOf("row-2").kind).toBe("running");
  });

  test("a success whose onSuccess gives the read it asked for stays running until that read lands, and a press meanwhile sends nothing", async () => {
    const { run, answer } = scriptedRuns();
    let land: () => void = () => undefined;
    const reload = new Promise<void>((resolve) => (land = resolve));
    const store = createActionStore(run, { onSuccess: () => reload });
    void store.run("", "a");
    await answer(0, good("paused"));
    expect(store.stateOf("")).toEqual({ kind: "running", input: "a", answered: { answer: "paused" } });
    expect(await store.run("", "a")).toBeNull();
    land();
    await reload;
    await Promise.resolve();
    expect(store.stateOf("")).toEqual({ kind: "settled", input: "a", answer: "paused" });
    expect(run).toHaveBeenCalledTimes(1);
  });

  test("a read it asked for that fails still ends the action", async () => {
    const { run, answer } = scriptedRuns();
    const store = createActionStore(run, { onSuccess: () => Promise.reject(new Error("reload failed")) });
    const done = store.run("", "a");
    await answer(0, good("x"));
    await done;
    expect(store.stateOf("").kind).toBe("settled");
  });

  test("a failure, answered or thrown, keeps its text, tells onFailure, and offers the action again", async () => {
    const onFailure = vi.fn();
    const { run, answer } = scriptedRuns();
    const store = createActionStore(run, { onFailure });
    const done = store.run("t", "a");
    await answer(0, bad("daemon down"));
    expect(await done).toEqual({ ok: false, error: new Error("daemon down") });
    expect(store.stateOf("t")).toEqual({ kind: "failed", input: "a", message: "daemon down" });
    expect(onFailure).toHaveBeenCalledWith("daemon down", "a", "t");
    const thrower = createActionStore(async (_input: string) => {
      throw "refused";
    });
    await thrower.run("", "x");
    expect(thrower.stateOf("")).toEqual({ kind: "failed", input: "x", message: "refused" });
    void store.run("t", "a");
    expect(run).toHaveBeenCalledTimes(2);
  });

  test("clear forgets every answer and failure but keeps a target whose action is out", async () => {
    const { run, answer } = scriptedRuns();
    const store = createActionStore(run);
    void store.run("done", "a");
    await answer(0, good("ok"));
    void store.run("out", "b");
    store.clear();
    expect(store.stateOf("done").kind).toBe("idle");
    expect(store.stateOf("out").kind).toBe("running");
  });

  test("the snapshot changes only when a state does, and listeners hear each change", async () => {
    const { run, answer } = scriptedRuns();
    const store = createActionStore(run);
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getSnapshot();
    store.reset("none");
    expect(store.getSnapshot()).toBe(before);
    void store.run("", "a");
    void store.run("", "a");
    await answer(0, good("ok"));
    expect(listener).toHaveBeenCalledTimes(2);
  });
});
