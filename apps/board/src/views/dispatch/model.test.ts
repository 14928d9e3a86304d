import { failWith, ok } from "../../bridge/result";
import type { DispatchJob } from "../../daemons/dispatch-types";
import type { DispatchHistory } from "../../services/dispatch/cli";
import {
  callerOptions,
  circuitReopenText,
  historySummaryText,
  loadedData,
  nextJobSort,
  reliabilityText,
  sortJobs,
  type DispatchViewData,
  type LoadReads,
} from "./model";

const job = (id: string, fields: Partial<DispatchJob> = {}): DispatchJob => ({ id, status: "success", ...fields });

describe("sortJobs", () => {
  const jobs = [
    job("a", { durationMs: 300 }),
    job("b"),
    job("c", { durationMs: 100 }),
    job("d", { status: "running", startedAt: new Date(0).toISOString() }),
    job("e", { durationMs: 300 }),
    job("f"),
  ];
  const ids = (list: DispatchJob[]) => list.map((j) => j.id).join("");
  test.each([
    [null, "abcdef"],
    [{ key: "duration", dir: "asc" }, "caedbf"],
    [{ key: "duration", dir: "desc" }, "daecbf"],
  ] as const)("%j gives %s, jobs without a duration last", (sort, order) => {
    expect(ids(sortJobs(jobs, sort, 500, "cost"))).toBe(order);
  });

  it("sorts usage in the current unit", () => {
    const usage = (cost: number | null, input: number) => ({ totalCostUsd: cost, inputTokens: input, outputTokens: 0, cacheCreationTokens: 0, cacheReadTokens: 0 });
    const list = [job("x", { usage: usage(2, 10) }), job("y", { usage: usage(1, 900) }), job("z", { usage: null })];
    expect(ids(sortJobs(list, { key: "usage", dir: "desc" }, 0, "cost"))).toBe("xyz");
    expect(ids(sortJobs(list, { key: "usage", dir: "desc" }, 0, "tokens"))).toBe("yxz");
    expect(ids(sortJobs(list, { key: "usage", dir: "asc" }, 0, "tokens"))).toBe("xyz");
  });

  it("a new key starts descending, the same key flips", () => {
    const first = nextJobSort(null, "duration");
    expect(first).toEqual({ key: "duration", dir: "desc" });
    expect(nextJobSort(first, "duration")).toEqual({ key: "duration", dir: "asc" });
    expect(nextJobSort({ key: "duration", dir: "asc" }, "usage")).toEqual({ key: "usage", dir: "desc" });
  });
});

test.each([
  [{ reopensInMs: 60_000, openUntil: null }, "under a minute from now"],
  [{ reopensInMs: 60_001, openUntil: null }, "~2 min from now"],
  [{ reopensInMs: 0, openUntil: "x" }, "under a minute from now"],
  [{ reopensInMs: null, openUntil: "2026-01-01T00:05:00Z" }, "2026-01-01T00:05:00Z"],
  [{ reopensInMs: null, openUntil: null }, "an unreported time"],
])("circuit %j reopens %s", (circuit, text) => {
  expect(circuitReopenText(circuit)).toBe(text);
});

const history = (successes: number, denominator: number) => ({ reliability: { successes, denominator } }) as DispatchHistory;

test.each([
  [3, 4, "75%"],
  [2, 3, "67%"],
  [0, 0, "N/A"],
])("reliability %i/%i reads %s", (s, d, text) => {
  expect(reliabilityText(history(s, d))).toBe(text);
});

test("the history summary names the lookback, reliability and repeats", () => {
  const seq = (n: number) => ({ window: { since: "", until: "" }, terminalRuns: 5, runsWithRepeats: n, extraExecutions: 0 });
  expect(historySummaryText(7, history(0, 0), seq(1))).toBe("7 days · N/A reliability · 1 repeated run");
  expect(historySummaryText(1, history(1, 1), seq(2))).toBe("24 hours · 100% reliability · 2 repeated runs");
  expect(historySummaryText(14, null, null)).toBe("14 days · reliability unavailable · repeats unavailable");
});

test("a caller the summary no longer lists stays offered, in locale order", () => {
  expect(callerOptions(["sequence", "board"], "zeta")).toEqual(["board", "sequence", "zeta"]);
  expect(callerOptions(["sequence", "board"], "board")).toEqual(["sequence", "board"]);
});

describe("loadedData", () => {
  const reads = (over: Partial<LoadReads> = {}): LoadReads => ({
    list: ok([job("j1")]),
    summary: ok({ total: 120, callers: [{ caller: "board", count: 3 }] }),
    stats: ok({ activeSlots: 1, queued: 2, maxSlots: 4, byCaller: {} }),
    health: ok({ running: true, pid: 7, backendPid: null }),
    dispatchHistory: failWith("no history"),
    sequenceHistory: failWith("no history"),
    ...over,
  });
  const data = (previous: DispatchViewData | null, over: Partial<LoadReads> = {}): DispatchViewData => {
    const loaded = loadedData(previous, reads(over));
    if (!loaded.ok) throw loaded.error;
    return loaded.value;
  };
  const first = data(null);

  it("a failed summary still gives the data, without a total and with the last callers", () => {
    expect(data(first, { summary: failWith("summary broke") })).toMatchObject({ total: null, callers: ["board"], jobs: [{ id: "j1" }] });
    expect(data(null, { summary: failWith("x") })).toMatchObject({ total: null, callers: [] });
  });

  it("a failed list fails the load with its error, whatever the other reads said", () => {
    expect(loadedData(first, reads({ list: failWith("dispatch list failed: HTTP 500") }))).toMatchObject({
      ok: false,
      error: { message: "dispatch list failed: HTTP 500" },
    });
  });

  it("a reload with the same data keeps the objects, and a changed job replaces only its own row's object", () => {
    const two = data(first, { list: ok([job("j1"), job("j2", { status: "running" })]) });
    expect(data(two, { list: ok([job("j1"), job("j2", { status: "running" })]) })).toBe(two);
    const moved = data(two, { list: ok([job("j1"), job("j2", { status: "success" })]) });
    expect(moved.jobs[0]).toBe(two.jobs[0]);
    expect(moved.jobs[1]).toEqual(job("j2", { status: "success" }));
  });

  it("other failed reads become null pieces", () => {
    expect(data(first, { stats: failWith("x"), health: failWith("y") })).toMatchObject({ stats: null, health: null, dispatchHistory: null });
  });
});
