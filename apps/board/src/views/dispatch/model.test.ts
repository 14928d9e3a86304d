import type { DispatchJob } from "../../daemons/dispatch-types";
import type { DispatchHistory, JobListSummary } from "../../services/dispatch/cli";
import type { ReadState } from "../../utils/reads";
import { callerOptions, circuitReopenText, historySummaryText, nextJobSort, reliabilityText, sideReadNote, sortJobs, summaryParts } from "./model";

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

describe("what the side reads give", () => {
  const summary: JobListSummary = { total: 120, callers: [{ caller: "board", count: 3 }] };
  const ready = <T,>(value: T, refreshError: string | null = null): ReadState<T> => ({ kind: "ready", value, refreshError });

  it.each<[string, ReadState<JobListSummary>, boolean, { total: number | null; callers: string[] }]>([
    ["a fresh summary", ready(summary), false, { total: 120, callers: ["board"] }],
    ["a failed refresh: no total, the last callers", ready(summary, "broke"), false, { total: null, callers: ["board"] }],
    ["another filter's summary, kept until the new one lands", ready(summary), true, { total: null, callers: ["board"] }],
    ["a first read that failed", { kind: "failed", message: "broke" }, false, { total: null, callers: [] }],
    ["before the first answer", { kind: "loading" }, false, { total: null, callers: [] }],
  ])("%s", (_, state, previousQuery, parts) => {
    expect(summaryParts(state, previousQuery)).toEqual(parts);
  });

  it("names the read that failed, and says when its last good answer stays", () => {
    expect(sideReadNote("stats", { kind: "failed", message: "orlim-dispatch stats did not answer within 30 s" })).toBe(
      "stats failed, orlim-dispatch stats did not answer within 30 s",
    );
    expect(sideReadNote("stats", ready({}, "exit 1"))).toBe("stats refresh failed, showing the last good: exit 1");
    expect(sideReadNote("stats", ready({}))).toBeNull();
    expect(sideReadNote("stats", { kind: "loading" })).toBeNull();
  });
});
