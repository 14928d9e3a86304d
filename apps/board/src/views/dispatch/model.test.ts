import { failWith, ok } from "../../bridge/result";
import type { DispatchJob } from "../../daemons/dispatch-types";
import type { DispatchHistory } from "../../services/dispatch/cli";
import {
  callerOptions,
  circuitReopenText,
  historySummaryText,
  loadOutcome,
  nextJobSort,
  reliabilityText,
  sortJobs,
  type DispatchViewState,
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

describe("loadOutcome", () => {
  const unreachable = (e: unknown) => e instanceof Error && e.message.includes("could not reach");
  const reads = (over: Partial<LoadReads> = {}): LoadReads => ({
    list: ok([job("j1")]),
    summary: ok({ total: 120, callers: [{ caller: "board", count: 3 }] }),
    stats: ok({ activeSlots: 1, queued: 2, maxSlots: 4, byCaller: {} }),
    health: ok({ running: true, pid: 7, backendPid: null }),
    dispatchHistory: failWith("no history"),
    sequenceHistory: failWith("no history"),
    ...over,
  });
  const ready = loadOutcome({ kind: "loading" }, reads(), false, unreachable);

  it("a failed summary still reaches the ready state, without a total and with the last callers", () => {
    const next = loadOutcome(ready, reads({ summary: failWith("summary broke") }), false, unreachable);
    expect(next).toMatchObject({ kind: "ready", data: { total: null, callers: ["board"], jobs: [{ id: "j1" }] } });
    expect(loadOutcome({ kind: "loading" }, reads({ summary: failWith("x") }), false, unreachable)).toMatchObject({
      kind: "ready",
      data: { total: null, callers: [] },
    });
  });

  it("a failed background refresh keeps the last good list and says so while the daemon answers", () => {
    const next = loadOutcome(ready, reads({ list: failWith("dispatch list failed: HTTP 500") }), true, unreachable);
    expect(next).toEqual({ ...(ready as Extract<DispatchViewState, { kind: "ready" }>), refreshError: "dispatch list failed: HTTP 500" });
    const cleared = loadOutcome(next, reads(), true, unreachable);
    expect(cleared).toMatchObject({ kind: "ready", refreshError: null });
  });

  it.each([
    ["a normal load after a good one", "could not reach x", ready, false, { kind: "unavailable" }],
    ["a background refresh after a good one", "could not reach x", ready, true, { kind: "unavailable" }],
    ["a background refresh before any good one", "HTTP 500", { kind: "loading" } as DispatchViewState, true, { kind: "error", message: "HTTP 500" }],
    ["a normal load after a good one", "HTTP 500", ready, false, { kind: "error", message: "HTTP 500" }],
  ])("a failed list on %s, %s", (_, message, previous, quiet, expected) => {
    expect(loadOutcome(previous, reads({ list: failWith(message) }), quiet, unreachable)).toEqual(expected);
  });

  it("a reload with the same data keeps the state, and a changed job replaces only its own row's object", () => {
    const two = loadOutcome(ready, reads({ list: ok([job("j1"), job("j2", { status: "running" })]) }), true, unreachable);
    const again = loadOutcome(two, reads({ list: ok([job("j1"), job("j2", { status: "running" })]) }), true, unreachable);
    expect(again).toBe(two);
    const moved = loadOutcome(two, reads({ list: ok([job("j1"), job("j2", { status: "success" })]) }), true, unreachable);
    const [j1, j2] = (moved as Extract<DispatchViewState, { kind: "ready" }>).data.jobs;
    const before = (two as Extract<DispatchViewState, { kind: "ready" }>).data.jobs;
    expect(j1).toBe(before[0]);
    expect(j2).toEqual(job("j2", { status: "success" }));
  });

  it("other failed reads become null pieces", () => {
    expect(loadOutcome(ready, reads({ stats: failWith("x"), health: failWith("y") }), false, unreachable)).toMatchObject({
      data: { stats: null, health: null, dispatchHistory: null },
    });
  });
});
