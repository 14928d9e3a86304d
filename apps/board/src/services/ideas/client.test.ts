import { installFakeRunner, printed, written, type FakeCliRunner } from "../testing/fake-runner";
import { maxArgumentLength } from "../argument-limit";
import {
  ideasAdd,
  ideasAddArgs,
  ideasCategories,
  ideasDismiss,
  ideasList,
  ideasListArgs,
  ideasPin,
  ideasPromote,
  ideasSubsystems,
  ideasTriage,
  ideasUnpin,
  ideasUpdate,
  ideasUpdateArgs,
  ideasVerifySweep,
} from "./client";
import type { Idea, IdeaListFilter, IdeaPatch, NewIdea } from "./records";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => restore());

const idea: Idea = {
  id: "1dea0000-0000-4000-8000-000000000001",
  prompt: "Cache the context list",
  kind: "feature",
  scope: "global",
  projectId: null,
  contextId: "c1",
  files: [],
  impact: 0.5,
  effort: null,
  impactSource: "operator",
  effortSource: null,
  status: "open",
  mergedInto: null,
  pinned: false,
  createdAt: "2026-01-01T00:00:00Z",
  occurrences: 1,
  triageState: null,
  originId: null,
  originKind: null,
  origin: null,
};

test.each<[string, NewIdea, string[]]>([
  ["a global idea", { prompt: "p", kind: "feature", scope: "global" }, ["add", "--prompt", "p", "--kind", "feature", "--scope", "global"]],
  ["a project idea without a project goes global", { prompt: "p", kind: "process", scope: "project" }, ["add", "--prompt", "p", "--kind", "process", "--scope", "global"]],
  [
    "a project idea with files and scores",
    { prompt: "p", kind: "rule-gap", scope: "project", project: "pr1", files: ["a.ts", "b.ts"], impact: 0, effort: 0.25 },
    ["add", "--prompt", "p", "--kind", "rule-gap", "--files", "a.ts,b.ts", "--scope", "project", "--project", "pr1", "--impact", "0", "--effort", "0.25"],
  ],
  ["an empty file list sends no flag", { prompt: "p", kind: "feature", scope: "global", files: [] }, ["add", "--prompt", "p", "--kind", "feature", "--scope", "global"]],
])("add arguments: %s", (_, input, args) => {
  expect(ideasAddArgs(input)).toEqual(args);
});

test.each<[string, IdeaPatch, string[]]>([
  ["impact null clears it", { impact: null }, ["update", "i", "--clear-impact"]],
  ["impact 0 is sent as 0", { impact: 0 }, ["update", "i", "--impact", "0"]],
  ["prompt and effort", { prompt: "new", effort: null }, ["update", "i", "--prompt", "new", "--clear-effort"]],
  ["both axes set", { impact: 0.7, effort: 0.1 }, ["update", "i", "--impact", "0.7", "--effort", "0.1"]],
])("update arguments: %s", (_, patch, args) => {
  expect(ideasUpdateArgs("i", patch)).toEqual(args);
});

test.each<[string, IdeaListFilter, string[]]>([
  ["nothing set", {}, ["list"]],
  ["hasFiles false", { hasFiles: false }, ["list", "--no-files"]],
  ["hasFiles true", { hasFiles: true }, ["list", "--has-files"]],
  [
    "every member, in order",
    { contextId: "c2", pinnedOnly: true, originId: "o", status: "open", project: "p", kind: "feature", scope: "project" },
    ["list", "--scope", "project", "--kind", "feature", "--project", "p", "--status", "open", "--origin", "o", "--pinned", "--context", "c2"],
  ],
])("list arguments: %s", (_, filter, args) => {
  expect(ideasListArgs(filter)).toEqual(args);
});

test("only add runs in a context: the list names it with a flag, other calls carry none", async () => {
  fake.on("ideas", ({ args }) => (args[0] === "list" ? written([idea]) : printed({ ok: true })));
  await ideasAdd({ prompt: "p", kind: "feature", scope: "project", project: "pr" }, { contextId: "team" });
  await ideasList({ contextId: "team" });
  await ideasDismiss(idea.id);
  expect(fake.calls.map((c) => [c.args[0], c.contextId, c.out])).toEqual([
    ["add", "team", false],
    ["list", undefined, true],
    ["dismiss", undefined, false],
  ]);
  expect(fake.calls[1]?.args).toEqual(["list", "--context", "team"]);
});

test("the list is read from the --out file entry by entry; a report that is not a list is refused", async () => {
  fake.answer("ideas", written([idea]));
  expect(await ideasList()).toEqual({ ok: true, value: { entries: [idea], unreadable: 0 } });
  const { files: _files, ...withoutFiles } = idea;
  fake.answer("ideas", written([{ id: "x" }, idea, withoutFiles]));
  expect(await ideasList()).toEqual({ ok: true, value: { entries: [idea], unreadable: 2 } });
  // Members the view reads beyond the check: one of another type counts as absent.
  fake.answer("ideas", written([{ ...idea, mergedInto: {}, pinned: "yes", origin: "pr", originKind: "cron", contextId: 7, cullNote: 1 }]));
  expect(await ideasList()).toEqual({ ok: true, value: { entries: [{ ...idea, mergedInto: null, pinned: false, origin: null, originKind: null, contextId: null, cullNote: null }], unreadable: 0 } });
  fake.answer("ideas", written({ ideas: [idea] }));
  const refused = await ideasList();
  expect(!refused.ok && refused.error.message).toBe("ideas list printed an unrecognised report");
});

type IdAction = (id: string) => Promise<{ ok: boolean; error?: Error }>;
test.each<[string, IdAction, string]>([
  ["dismiss", ideasDismiss, "ideas dismiss failed (exit 2)"],
  ["pin", ideasPin, "ideas pin failed (exit 2)"],
  ["unpin", ideasUnpin, "ideas unpin failed (exit 2)"],
  ["promote", (id) => ideasPromote(id), "ideas promote failed (exit 2)"],
  ["update", (id) => ideasUpdate(id, { impact: 1 }), "ideas update failed (exit 2)"],
])("%s: 67 says the idea is gone, another exit the error output or the fallback", async (_, action, fallback) => {
  fake.answer("ideas", { code: 67, stderr: "no such idea" });
  expect((await action("gone-id")).error?.message).toBe("idea not found: gone-id");
  fake.answer("ideas", { code: 2, stderr: "  database locked \n" });
  expect((await action("x")).error?.message).toBe("database locked");
  fake.answer("ideas", { code: 2 });
  expect((await action("x")).error?.message).toBe(fallback);
});

test("add failures: the error output, else the exit code", async () => {
  fake.answer("ideas", { code: 64 });
  const r = await ideasAdd({ prompt: "p", kind: "feature", scope: "global" });
  expect(!r.ok && r.error.message).toBe("ideas add failed (exit 64)");
});

test("promote passes a task only when given", async () => {
  fake.answer("ideas", printed({ promoted: true }));
  await ideasPromote("i");
  await ideasPromote("i", "job-1");
  expect(fake.argsOf("ideas")).toEqual([["promote", "i"], ["promote", "i", "--task", "job-1"]]);
});

test("a prompt longer than the argument limit is refused before anything runs", async () => {
  fake.answer("ideas", printed({}));
  const long = "x".repeat(maxArgumentLength + 1);
  const added = await ideasAdd({ prompt: long, kind: "feature", scope: "global" });
  const updated = await ideasUpdate("i", { prompt: long });
  expect(!added.ok && added.error.message).toMatch(/^The prompt is 30001 characters long; the limit is 30000/);
  expect(updated.ok).toBe(false);
  expect(fake.calls).toEqual([]);
});

const triage = {
  dryRun: true,
  llmAvailable: true,
  scanned: 3,
  partitions: 1,
  clusters: 1,
  distinct: 3,
  unavailable: 0,
  flagged: 1,
  impactsFilled: 0,
  impactsAsked: 0,
  triagedStamped: 0,
  threshold: 0.8,
  merges: { proposed: 1, applied: 0, skipped: 0, failed: 0 },
  axes: { impact: { unavailable: 0, dropped: 0, firstError: null }, effort: { unavailable: 0, dropped: 0, firstError: null } },
  proposedMerges: [],
  flags: [],
};

test("triage sends --dry-run for a preview and checks the report's shape", async () => {
  fake.answer("ideas", printed(triage));
  expect((await ideasTriage({ dryRun: true })).ok).toBe(true);
  expect(fake.last()?.args).toEqual(["triage", "--dry-run"]);
  fake.answer("ideas", printed({ ...triage, merges: undefined }));
  const refused = await ideasTriage();
  expect(fake.last()?.args).toEqual(["triage"]);
  expect(!refused.ok && refused.error.message).toMatch(/^ideas triage printed an unrecognised report/);
});

test("verify-sweep arguments and report check", async () => {
  const report = { dryRun: false, requested: 2, targets: 1, maxRuns: 4, maxIdeas: 25, firstError: null, started: [{ ideas: 2, runId: "r" }], skipped: [], dropped: [] };
  fake.answer("ideas", printed(report));
  expect(await ideasVerifySweep(["a", "b"], { maxIdeas: 25 })).toEqual({ ok: true, value: report });
  expect(fake.last()?.args).toEqual(["verify-sweep", "--ids", "a,b", "--max-ideas", "25"]);
  await ideasVerifySweep(["a"], { maxRuns: 2, dryRun: true });
  expect(fake.last()?.args).toEqual(["verify-sweep", "--ids", "a", "--max-runs", "2", "--dry-run"]);
  fake.answer("ideas", printed({ ...report, dropped: [{ ideaId: 1 }] }));
  expect((await ideasVerifySweep(["a"])).ok).toBe(false);
});

test("grouping reports take the filter in order, never the context, and are checked", async () => {
  const subsystems = { generatedAt: "t", total: 0, churn: { rootsResolved: 0, rootsFailed: 0, firstError: null }, subsystems: [], ideas: [] };
  fake.answer("ideas", written(subsystems));
  expect((await ideasSubsystems({ status: "open", scope: "global", kind: "feature" })).ok).toBe(true);
  expect(fake.last()?.args).toEqual(["subsystems", "--scope", "global", "--kind", "feature", "--status", "open"]);
  fake.answer("ideas", written({ ...subsystems, ideas: [{ id: "i", owner: "o", createdAt: "t", occurrences: 1, impact: null, effort: null, impactSource: null, effortSource: null, driftState: "odd" }] }));
  expect((await ideasSubsystems()).ok).toBe(false);
  fake.answer("ideas", written({ generatedAt: "t", total: 0, classified: 0, categories: [], ideas: [] }));
  const categories = await ideasCategories({ project: "p" });
  expect(fake.last()?.args).toEqual(["categories", "--project", "p"]);
  expect(!categories.ok && categories.error.message).toBe("ideas categories printed an unrecognised report");
});
