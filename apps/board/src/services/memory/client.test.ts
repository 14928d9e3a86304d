import { installFakeRunner, printed, written, type FakeCliRunner } from "../testing/fake-runner";
import {
  memoryApprove,
  memoryConflicts,
  memoryGet,
  memoryList,
  memoryQueue,
  memoryRate,
  memoryRecall,
  memoryRejudge,
  memoryRemember,
  memoryResolveConflict,
  memoryStats,
  rejudgeFirstError,
  rejudgeSummary,
  type RejudgeReport,
} from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const text = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);
const memory = { id: "m1", content: "Prefer small PRs.", sourceType: "note", status: "pending", scope: "global", projectId: null, tags: [], createdAt: "2026-01-01T00:00:00Z" };
const stats = {
  total: 3,
  byScope: { global: 2, project: 1 },
  byProject: [{ projectId: "p1", count: 1 }],
  byStatus: { approved: 2, pending: 1 },
  recallJudge: { runs24h: 4, ratedRuns24h: 3, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
};
const rejudge = (fields: Partial<RejudgeReport> = {}) => ({
  dryRun: false,
  scanned: 10,
  approved: 6,
  rejected: 1,
  stillPending: 1,
  failed: 2,
  conflicts: { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 },
  ...fields,
});

it.each<[string, () => Promise<unknown>, string[], string | undefined]>([
  ["a first page, no filter", () => memoryList({}, { contextId: "c1" }), ["list", "--brief", "--limit", "200"], "c1"],
  ["offset 0 passes no offset", () => memoryList({ offset: 0, limit: 50 }), ["list", "--brief", "--limit", "50"], undefined],
  [
    "a later page of a project's rejected memories",
    () => memoryList({ offset: 200, filter: { scope: "project", projectId: "p1", status: "rejected" } }),
    ["list", "--brief", "--limit", "200", "--offset", "200", "--scope", "project", "--project", "p1", "--status", "rejected"],
    undefined,
  ],
  ["project scope without a project passes no scope", () => memoryList({ filter: { scope: "project" } }), ["list", "--brief", "--limit", "200"], undefined],
  ["global scope", () => memoryList({ filter: { scope: "global" } }, { contextId: "c2" }), ["list", "--brief", "--limit", "200", "--scope", "global"], "c2"],
  ["recall with a k, status not passed", () => memoryRecall({ query: "ci hooks", filter: { scope: "global", status: "pending" }, k: 5 }), ["recall", "--query", "ci hooks", "--scope", "global", "--k", "5"], undefined],
  ["get", () => memoryGet("m1", { contextId: "c1" }), ["get", "m1"], "c1"],
])("%s", async (_, call, args, contextId) => {
  fake.on("memory", ({ args: a }) => written(a[0] === "get" ? memory : []));
  await call();
  expect(fake.last()).toMatchObject({ args, contextId, out: true });
});

it.each<[string, () => Promise<unknown>, string[]]>([
  ["approve", () => memoryApprove("m1"), ["approve", "m1"]],
  ["rate mixed", () => memoryRate("m1", 0.5), ["rate", "m1", "--signal", "0.5"]],
  ["conflicts, open", () => memoryConflicts({ open: true }), ["conflicts", "--open"]],
  ["resolve", () => memoryResolveConflict("k1", "both"), ["resolve-conflict", "k1", "--keep", "both"]],
  ["rejudge dry run", () => memoryRejudge({ dryRun: true }), ["rejudge", "--dry-run"]],
  [
    "remember a project memory with every option",
    () => memoryRemember({ content: "x", sourceType: "learning", scope: "project", projectId: "p1", importance: 0.25, tags: [" a", "", " b "], decayExempt: true }),
    ["remember", "--content", "x", "--source-type", "learning", "--scope", "project", "--project", "p1", "--importance", "0.25", "--tags", "a,b", "--decay-exempt"],
  ],
  ["remember with blank tags only", () => memoryRemember({ content: "x", sourceType: "note", scope: "global", tags: [" ", ""] }), ["remember", "--content", "x", "--source-type", "note", "--scope", "global"]],
])("%s passes its arguments on stdout", async (_, call, args) => {
  fake.answer("memory", printed({}));
  await call();
  expect(fake.last()).toMatchObject({ args, out: false });
});

it("reads records leniently and leaves out, counted, each entry that is not a memory", async () => {
  fake.answer("memory", written([{ ...memory, tags: undefined, stale: undefined, origin: null }]));
  const list = await memoryList();
  expect(list.ok && list.value.entries[0]).toMatchObject({ tags: [], stale: null, deletedAt: null });
  expect(list.ok && "origin" in list.value.entries[0]!).toBe(false);
  const broken = [{ ...memory, content: 3 }, { ...memory, origin: { name: "x" } }, { ...memory, tags: "a" }, "m4"];
  fake.answer("memory", written([memory, ...broken, { ...memory, id: "m2" }]));
  expect(await memoryList()).toEqual({ ok: true, value: { entries: [expect.objectContaining({ id: "m1" }), expect.objectContaining({ id: "m2" })], unreadable: 4 } });
  fake.answer("memory", written({ rows: [] }));
  expect(text(await memoryList())).toBe("memory list printed an unrecognised report");
  // A hit needs its score.
  fake.answer("memory", written([memory, { ...memory, id: "h2", score: 0.5 }]));
  expect(await memoryRecall({ query: "q" })).toEqual({ ok: true, value: { entries: [expect.objectContaining({ id: "h2", score: 0.5 })], unreadable: 1 } });
  fake.answer("memory", printed([{ id: "k1", reason: "r", memory: { content: "a" }, prior: { content: "b" } }, { id: "k2", reason: "r" }]));
  expect(await memoryConflicts()).toEqual({ ok: true, value: { entries: [expect.objectContaining({ id: "k1" })], unreadable: 1 } });
  // The review queue is checked whole.
  fake.answer("memory", printed([memory, { ...memory, content: 3 }]));
  expect(text(await memoryQueue())).toBe("memory queue printed an unrecognised report (exit 0)");
  fake.answer("memory", { code: 67, stderr: "memory not found: m9\n" });
  expect(text(await memoryGet("m9"))).toBe("memory not found: m9");
});

it("refuses a search text over the argument limit before anything runs", async () => {
  expect(text(await memoryRecall({ query: "x".repeat(30_001) }))).toMatch(/^The search text is 30001 characters long/);
  expect(text(await memoryRemember({ content: "y".repeat(40_000), sourceType: "note", scope: "global" }))).toMatch(/^The content is 40000/);
  expect(fake.calls).toHaveLength(0);
});

it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, { code: number; stderr?: string; stdout?: string }, string]>([
  ["stats exit", () => memoryStats(), { code: 2, stderr: " db locked \n" }, "memory stats failed (exit 2): db locked"],
  ["stats shape", () => memoryStats(), { code: 0, stdout: JSON.stringify({ ...stats, byScope: {} }) }, "memory stats printed an unrecognised report (exit 0)"],
  ["queue exit", () => memoryQueue(), { code: 2, stderr: "" }, "memory queue failed (exit 2): "],
  ["queue shape", () => memoryQueue(), { code: 0, stdout: JSON.stringify([{ ...memory, origin: { contextId: 4 } }]) }, "memory queue printed an unrecognised report (exit 0)"],
  ["conflicts exit", () => memoryConflicts({ open: true }), { code: 2, stderr: "no db" }, "memory conflicts failed (exit 2): no db"],
  ["conflicts not a list", () => memoryConflicts(), { code: 0, stdout: '{"items":[]}' }, "memory conflicts printed an unrecognised report"],
  ["approve with error output", () => memoryApprove("m1"), { code: 68, stderr: "memory is not pending\n" }, "memory is not pending"],
  ["approve without error output", () => memoryApprove("m1"), { code: 2 }, "memory approve failed (exit 2)"],
  ["resolve shape", () => memoryResolveConflict("k", "new"), { code: 0, stdout: '{"id":"k","resolution":"new","messaging":"lost","memory":{},"prior":{}}' }, "memory resolve-conflict printed an unrecognised report (exit 0)"],
  ["remember shape", () => memoryRemember({ content: "x", sourceType: "note", scope: "global" }), { code: 0, stdout: '{"stored":true,"memory":{}}' }, "memory remember printed an unrecognised report (exit 0)"],
  ["remember exit", () => memoryRemember({ content: "x", sourceType: "note", scope: "global" }), { code: 64 }, "memory remember failed (exit 64)"],
])("%s", async (_, call, run, message) => {
  fake.answer("memory", run);
  expect(text(await call())).toBe(message);
});

it("reads stats, the queue and both remember answers", async () => {
  fake.answer("memory", printed(stats));
  expect(text(await memoryStats())).toBe("ok");
  fake.answer("memory", printed([{ ...memory, origin: { contextId: "t1", name: null } }]));
  const queue = await memoryQueue();
  expect(queue.ok && queue.value[0]?.origin).toEqual({ contextId: "t1", name: null });
  fake.answer("memory", printed({ stored: false, reason: "duplicate" }));
  expect(await memoryRemember({ content: "x", sourceType: "note", scope: "global" })).toEqual({ ok: true, value: { stored: false, reason: "duplicate" } });
});

describe("rejudge", () => {
  it.each<[string, { code: number | null; stdout?: string; stderr?: string }, string]>([
    ["an undisposed line with no report", { code: 2, stderr: "warming up\nrejudge:   3 memory(ies) left undisposed:   judge timed out \n" }, "judge timed out"],
    ["an undisposed conflict line", { code: 2, stderr: "rejudge: 1 conflict pair(s) left undisposed: no model" }, "no model"],
    ["other error output", { code: 2, stderr: " judge crashed \n" }, "judge crashed"],
    ["nothing at all", { code: 2 }, "memory rejudge failed (exit 2)"],
    ["a success report with a non-zero exit", { code: 1, stdout: JSON.stringify(rejudge({ failed: 0 })) }, "memory rejudge failed (exit 1)"],
    ["exit 0 with no report", { code: 0, stderr: "rejudge: 2 memory(ies) left undisposed: busy" }, "busy"],
    ["exit 0 with a wrong report", { code: 0, stdout: '{"dryRun":true}', stderr: "hm" }, "memory rejudge printed an unrecognised report (exit 0): hm"],
    ["a non-zero exit with a wrong report", { code: 2, stdout: '{"dryRun":true}' }, "memory rejudge printed an unrecognised report (exit 2)"],
  ])("%s fails", async (_, run, message) => {
    fake.answer("memory", run);
    expect(text(await memoryRejudge())).toBe(message);
  });

  it.each([
    ["exit 0", 0],
    ["a non-zero exit", 3],
  ])("returns a report that counts failures with the first error, after %s", async (_, code) => {
    fake.answer("memory", { ...printed(rejudge(), { stderr: "rejudge: 2 memory(ies) left undisposed: judge timed out" }), code });
    const answer = await memoryRejudge();
    expect(answer.ok && answer.value).toMatchObject({ failed: 2, firstError: "judge timed out" });
    expect(answer.ok && rejudgeSummary(answer.value).message).toMatch(/^Rejudge left 2 of 10 memories undisposed\. .*First error: judge timed out$/);
  });

  it("finds the first undisposed reason", () => {
    expect(rejudgeFirstError("")).toBeNull();
    expect(rejudgeFirstError("rejudge: 2 memory(ies) left undisposed: a\nrejudge: 1 conflict pair(s) left undisposed: b")).toBe("a");
  });

  const none = { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 };
  it.each<[string, Partial<RejudgeReport>, "success" | "error", string]>([
    [
      "memories failed, no conflict failures",
      { failed: 2, firstError: null },
      "error",
      "Rejudge left 2 of 10 memories undisposed. The judge is probably unavailable; run `foreman up ollama`.",
    ],
    [
      "both failed, with a first error",
      { failed: 2, conflicts: { ...none, scanned: 4, failed: 1 }, firstError: "judge timed out" },
      "error",
      "Rejudge left 2 of 10 memories and 1 of 4 conflict pairs undisposed. The judge is probably unavailable; run `foreman up ollama`. First error: judge timed out",
    ],
    ["an empty queue, preview", { dryRun: true, scanned: 0, failed: 0 }, "success", "Preview: the review queue is already empty, so a rejudge would have nothing to do."],
    ["an empty queue", { scanned: 0, failed: 0 }, "success", "The review queue was already empty; nothing to rejudge."],
    [
      "a preview with conflicts",
      { dryRun: true, failed: 0, conflicts: { ...none, scanned: 3, superseded: 1, ties: 1, kept: 1 } },
      "success",
      "Preview over 10 memories: would approve 6, would reject 1, would leave 1 still pending, 0 failed. Over 3 held conflict pairs: would supersede 1, would tie 1, would keep 1. Nothing was written.",
    ],
    [
      "a real run with conflicts",
      { failed: 0, conflicts: { ...none, scanned: 2, superseded: 2 } },
      "success",
      "Rejudged 10 memories: 6 approved, 1 rejected, 1 still pending, 0 failed. Reclassified 2 held conflict pairs: 2 superseded, 0 ties, 0 kept.",
    ],
    ["a real run, no conflicts", { failed: 0 }, "success", "Rejudged 10 memories: 6 approved, 1 rejected, 1 still pending, 0 failed."],
  ])("summary: %s", (_, fields, kind, message) => {
    expect(rejudgeSummary({ ...rejudge(), firstError: null, ...fields })).toEqual({ kind, message });
  });
});
