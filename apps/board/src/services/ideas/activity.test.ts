import { failWith, ok, type Result } from "../../bridge/result";
import type { RunFilter } from "../sequence/client";
import type { SequenceRun } from "../sequence/records";
import { readIdeaActivity, readProcessingIdeas, readVerificationRuns, type RunReadServices } from "./activity";

const now = Date.parse("2026-06-02T12:00:00Z");
const hoursAgo = (h: number) => new Date(now - h * 3_600_000).toISOString();

const run = (over: Partial<SequenceRun> & { id: string }): SequenceRun => ({
  sequenceName: "code-task",
  status: "running",
  currentStep: "plan",
  input: {},
  steps: [],
  archivedAt: null,
  ...over,
});

function services(runs: SequenceRun[], records: Record<string, SequenceRun> = {}) {
  const listCalls: (RunFilter & { limit: number })[] = [];
  const reads: string[] = [];
  const warnings: string[] = [];
  const s: RunReadServices = {
    listRuns: async (filter) => {
      listCalls.push(filter);
      return ok(
        runs.filter(
          (r) =>
            (!filter.sequence || r.sequenceName === filter.sequence) &&
            (!filter.statuses || filter.statuses.includes(r.status as never)) &&
            (filter.archived !== "exclude" || r.archivedAt == null),
        ),
      );
    },
    readRun: async (id) => {
      reads.push(id);
      const record = records[id];
      return record ? ok(record) : failWith("gone");
    },
    warn: (message) => warnings.push(message),
    now: () => now,
  };
  return { s, listCalls, reads, warnings };
}

const verify = (over: Partial<SequenceRun> & { id: string }) => run({ sequenceName: "ideas-verify", ...over });

test("one pair of run lists serves both answers, with no run read when the list carries the records", async () => {
  const runs = [
    run({ id: "p1", currentStep: "premise_check", input: { ideaIds: ["i1", "i2", 7] } }),
    run({ id: "p2", currentStep: "premise_apply", input: "not an object" }),
    run({ id: "other", currentStep: "implement", input: { ideaIds: ["i9"] } }),
    verify({ id: "v1", input: { ideaIds: ["i3"] }, steps: [{ id: "s", stepName: "select_targets", status: "running", output: { ideas: [{ id: "i4" }, { id: "i3" }] } }] }),
    ...Array.from({ length: 30 }, (_, n) => run({ id: `busy${n}` })),
  ];
  const { s, listCalls, reads } = services(runs);
  const activity = await readIdeaActivity(s);
  expect(listCalls).toHaveLength(2);
  expect(reads).toEqual([]);
  expect(activity.processing).toEqual(ok(new Set(["i1", "i2"])));
  expect(activity.verification.ok && activity.verification.value.active).toEqual([
    { runId: "v1", title: null, projectId: null, ideaCount: 2, status: "running" },
  ]);
  expect(activity.verification.ok && [...activity.verification.value.coveredIds]).toEqual(["i3", "i4"]);
});

test("a listed run without its input is read; a failed read warns and is left out", async () => {
  const bare = (id: string) => {
    const r = run({ id, currentStep: "premise_freeze" });
    delete r.input;
    return r;
  };
  const { s, reads, warnings } = services([bare("a"), bare("b")], {
    a: run({ id: "a", currentStep: "premise_freeze", input: { ideaIds: ["i1"] } }),
  });
  expect(await readProcessingIdeas(s)).toEqual(new Set(["i1"]));
  expect(reads).toEqual(["a", "b"]);
  expect(warnings).toEqual(["Ideas: failed to read processing run b"]);
});

test("finished verification runs: the last 24 hours only, archived ones left out, running always listed, newest first", async () => {
  const apply = { id: "s2", stepName: "apply_verdicts", status: "succeeded", output: { closed: 2, proposed: 1, cleared: 3, rejected: 1, stale: 1, missing: 1, failed: 0 } };
  const select = { id: "s1", stepName: "select_targets", status: "succeeded", output: { count: 7, ideas: [] } };
  const runs = [
    verify({ id: "old", status: "succeeded", finishedAt: hoursAgo(25) }),
    verify({ id: "archived", status: "failed", finishedAt: hoursAgo(1), archivedAt: hoursAgo(1) }),
    verify({ id: "ok", status: "succeeded", finishedAt: hoursAgo(2), steps: [select, apply], projectId: "pr", title: "Sweep" }),
    verify({ id: "bad", status: "failed", finishedAt: hoursAgo(1), error: { message: "no root" } }),
    verify({ id: "live", status: "paused", startedAt: hoursAgo(48) }),
  ];
  const state = await readVerificationRuns(services(runs).s);
  expect(state.active.map((a) => a.runId)).toEqual(["live"]);
  expect(state.finished).toEqual([
    { runId: "bad", title: null, projectId: null, status: "failed", counts: null, batchCount: null, errorMessage: "no root", finishedAt: hoursAgo(1) },
    {
      runId: "ok",
      title: "Sweep",
      projectId: "pr",
      status: "succeeded",
      counts: { closed: 2, proposed: 1, unresolved: 3, failed: 0, unruled: 3 },
      batchCount: 7,
      errorMessage: null,
      finishedAt: hoursAgo(2),
    },
  ]);
});

test("a failed run list fails the readers; the combined read reports it for both", async () => {
  const s: RunReadServices = {
    ...services([]).s,
    listRuns: async (filter): Promise<Result<SequenceRun[]>> => (filter.sequence ? ok([]) : failWith("sequence runs exited 2")),
  };
  const activity = await readIdeaActivity(s);
  expect(activity.processing.ok).toBe(false);
  expect(activity.verification.ok).toBe(false);
  await expect(readProcessingIdeas(s)).rejects.toThrow("sequence runs exited 2");
});
