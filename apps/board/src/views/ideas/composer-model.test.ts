import type { Idea } from "../../services/ideas/records";
import type { SequenceSpec } from "../../services/sequence/records";
import {
  branchNameFor,
  branchPrefix,
  bulkFailureText,
  composePrompt,
  dispatchPlan,
  dispatchSummary,
  dispatchTarget,
  fitAgents,
  ideaNotes,
  initialAgents,
  offersBrief,
  pickSequence,
  promptHeading,
  providersInput,
  runInput,
  attemptsLine,
} from "./composer-model";
import { makeIdea } from "./test-ideas";

const projects = [
  { id: "pa", name: "Board", root: "/src/board" },
  { id: "pb", name: "Atlas", root: "/src/atlas/" },
];

test("the prompt lists each idea with its place and facts", () => {
  const a = makeIdea({ prompt: "Cache contexts", impact: 0.5, occurrences: 3, createdAt: "2026-02-03T04:05:06Z" });
  const b = makeIdea({ prompt: "Lint rule", kind: "rule-gap", scope: "project", projectId: "gone", createdAt: "2026-02-04T00:00:00Z" });
  expect(composePrompt([a, b], new Map())).toBe(
    [
      "Work on the following idea(s):",
      "",
      "## 1. Cache contexts",
      "- project: global · kind: feature",
      "- impact: 0.5 · seen 3× · created 2026-02-03",
      "",
      "## 2. Lint rule",
      "- project: project · kind: rule-gap",
      "- created 2026-02-04",
      "",
      "Acceptance: <fill in>",
      "Non-goals: <fill in>",
    ].join("\n"),
  );
  expect(composePrompt([], new Map())).toBe("");
});

test.each<[string, string, string]>([
  ["the first ## line", "Work on it\n## 1. Fix the Flaky Login Test On CI Runners Today!", "feat/fix-the-flaky-login-test-on"],
  ["a heading without letters or digits", "## 2. !!!", "feat/idea"],
  ["the first non-empty line without ##", "\n  Tidy   the header  \nmore", "feat/tidy-the-header"],
  ["a long word is cut to 48 characters", `## ${"a".repeat(60)}`, `feat/${"a".repeat(48)}`],
])("branch name: %s", (_, text, branch) => {
  expect(branchNameFor(text, "feat")).toBe(branch);
});

test("heading and prefix", () => {
  expect(promptHeading("### 12. Use the pane")).toBe("Use the pane");
  expect(branchPrefix(makeIdea({ kind: "process" }))).toBe("chore");
  expect(branchPrefix(undefined)).toBe("feat");
});

test.each([
  ["two projects", [makeIdea({ scope: "project", projectId: "pa" }), makeIdea({ scope: "project", projectId: "pb" })], "mixed"],
  ["global and project", [makeIdea(), makeIdea({ scope: "project", projectId: "pa" })], "mixed"],
  ["an unregistered project", [makeIdea({ scope: "project", projectId: "zz" })], "mixed"],
  ["all global", [makeIdea(), makeIdea()], "global"],
  ["one project", [makeIdea({ scope: "project", projectId: "pa" })], "project"],
  ["nothing", [], "none"],
] as const)("dispatch target: %s", (_, selected, kind) => {
  expect(dispatchTarget(selected, projects).kind).toBe(kind);
});

test.each<[string, string, unknown]>([
  ["empty", "  ", "Global ideas need a directory to run in, choose one below."],
  ["relative", "src/board", "The dispatch directory must be an absolute path."],
  ["a project's root with a trailing slash", "/src/board/", { root: { project: "pa" }, workingDir: "/src/board/" }],
  ["a root stored with a trailing slash", "/src/atlas", { root: { project: "pb" }, workingDir: "/src/atlas" }],
  ["another folder", "/tmp/x", { root: { workingDir: "/tmp/x" }, workingDir: "/tmp/x" }],
])("global dispatch plan: %s", (_, dir, expected) => {
  const plan = dispatchPlan({ kind: "global" }, dir, projects);
  expect(plan.ok ? plan.value : plan.error.message).toEqual(expected);
});

test("a mixed selection cannot be dispatched, and the summary says why", () => {
  const plan = dispatchPlan({ kind: "mixed" }, "/x", projects);
  expect(dispatchSummary(2, plan, "code-task", { kind: "mixed" }, projects)).toBe("Dispatch needs one target, the selection spans multiple projects.");
  const global = dispatchPlan({ kind: "global" }, "/src/board", projects);
  expect(dispatchSummary(1, global, "code-task", { kind: "global" }, projects)).toBe("Dispatch runs code-task in /src/board. The run carries project Board.");
});

const spec = (name: string, schema: unknown): SequenceSpec => ({ name, entry: "a", parallelism: "serial", version: 1, steps: [], inputJsonSchema: schema });

test.each<[string, unknown, boolean]>([
  ["brief and fillable requirements", { properties: { brief: {}, workingDir: {} }, required: ["brief", "workingDir"] }, true],
  ["brief without a required list", { properties: { brief: {} } }, true],
  ["a requirement the composer cannot fill", { properties: { brief: {}, task: {} }, required: ["brief", "task"] }, false],
  ["no brief", { properties: { task: {} } }, false],
  ["no schema", null, false],
])("offers a brief: %s", (_, schema, offered) => {
  expect(offersBrief(spec("s", schema))).toBe(offered);
});

test("pick: the chosen one, else code-task, else the first", () => {
  const list = [spec("a", null), spec("code-task", null)];
  expect(pickSequence(list, "a")?.name).toBe("a");
  expect(pickSequence(list, "")?.name).toBe("code-task");
  expect(pickSequence([spec("b", null)], "gone")?.name).toBe("b");
  expect(pickSequence([], "")).toBeNull();
});

test("the run input keeps only what the schema declares", () => {
  const briefOnly = spec("s", { properties: { brief: {}, ideaIds: {} } });
  const parts = { ideaIds: ["i"], brief: "b", workingDir: "/w", branchName: "feat/x", baseBranch: "", providers: { review: "codex" } };
  expect(runInput(briefOnly, parts)).toEqual({ ideaIds: ["i"], brief: "b" });
  const all = spec("s", { properties: Object.fromEntries(["ideaIds", "brief", "workingDir", "branchName", "baseBranch", "maxImplementAttempts", "providers"].map((k) => [k, {}])) });
  expect(runInput(all, parts)).toEqual({ ...parts, maxImplementAttempts: 3 });
});

test("providers: the default claude selection sends nothing; one override sends that role only", () => {
  expect(providersInput(initialAgents)).toBeNull();
  expect(providersInput({ ...initialAgents, perRole: { review: { provider: "codex", model: "default" } } })).toEqual({ review: "codex" });
  expect(providersInput({ all: { provider: "claude", model: "opus" }, perRole: {} })).toEqual({
    plan: "claude:opus",
    implement: "claude:opus",
    selfReview: "claude:opus",
    review: "claude:opus",
    reflect: "claude:opus",
  });
});

test("agents not available are replaced by the first available harness", () => {
  const fitted = fitAgents({ all: { provider: "claude", model: "opus" }, perRole: { plan: { provider: "cursor", model: "x" } } }, ["codex", "claude"]);
  expect(fitted).toEqual({ all: { provider: "claude", model: "opus" }, perRole: { plan: { provider: "codex", model: "default" } } });
  expect(fitAgents(initialAgents, [])).toEqual(initialAgents);
});

test.each<[Partial<Idea>, string, boolean]>([
  [{ triageNote: "done in #12", triageState: "resolution-proposed" }, "Triage thinks this is already done", true],
  [{ triageNote: "n", status: "dismissed" as const }, "Closed by the verification sweep", false],
  [{ triageNote: "n", status: "merged" as const, mergedInto: "abcdef1234", triageState: "merged" }, "Folded into abcdef12", false],
  [{ cullNote: "vague" }, "The quality gate says this is not worth doing", true],
  [{ cullNote: "vague", status: "dismissed" as const }, "Closed by the quality gate", false],
])("note headline %#", (over, headline, pending) => {
  expect(ideaNotes(makeIdea(over))).toEqual([{ headline, text: over.triageNote ?? over.cullNote, pending }]);
});

test("a bulk failure names the ideas that are already gone", () => {
  expect(bulkFailureText("Dismissed", 3, [{ id: "abcdef1234", gone: true }])).toBe("Dismissed 2/3; 1 failed. This idea no longer exists: abcdef12.");
  expect(bulkFailureText("Promoted", 3, [{ id: "x", gone: false }])).toBe("Promoted 2/3; 1 failed.");
});

test("attempts line", () => {
  expect(attemptsLine({ implementAttempts: 2, reviewAttempts: 1 })).toBe("implement ×2, review ×1");
  expect(attemptsLine(null)).toBe("");
});
