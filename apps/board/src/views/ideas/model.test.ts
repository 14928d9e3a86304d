import {
  clampSweepCap,
  editPatchFrom,
  finishedLine,
  ideaPriorityScore,
  newIdeaFrom,
  emptyNewIdea,
  groupIdeaIds,
  pinDraft,
  scoreDraft,
  scoreSummary,
  segmentLabel,
  sortIdeas,
  subsystemSegments,
  sweepPlan,
  visibleIdeas,
} from "./model";
import { makeIdea } from "./test-ideas";
import type { Idea } from "../../services/ideas/records";

test.each<[string, number | null, number | null, number]>([
  ["unscored impact", null, 0.2, Number.NEGATIVE_INFINITY],
  ["impact without effort counts effort as 0.5", 0.8, null, 0.8],
  ["small effort ranks higher", 0.5, 0, 1],
  ["large effort", 0.6, 1, 0.4],
])("priority score: %s", (_, impact, effort, score) => {
  expect(ideaPriorityScore({ impact, effort })).toBeCloseTo(score);
});

test("impact per effort: unscored ideas come after every scored one, the newer first", () => {
  const oldBare = makeIdea({ createdAt: "2026-01-01T00:00:00Z" });
  const newBare = makeIdea({ createdAt: "2026-03-01T00:00:00Z" });
  const low = makeIdea({ impact: 0.1, effort: 1 });
  const high = makeIdea({ impact: 0.9 });
  expect(sortIdeas([oldBare, low, newBare, high], "quadrant").map((i) => i.id)).toEqual([high.id, low.id, newBare.id, oldBare.id]);
});

test.each([
  ["impact", [0.5, null, 0.9], [2, 0, 1]],
  ["recurring", [1, 3, 2], [1, 2, 0]],
] as const)("sort %s orders descending", (sort, values, order) => {
  const ideas = values.map((v, i) =>
    makeIdea(sort === "impact" ? { impact: v, createdAt: `2026-01-0${i + 1}` } : { occurrences: v ?? 1, createdAt: `2026-01-0${i + 1}` }),
  );
  expect(sortIdeas(ideas, sort).map((i) => ideas.indexOf(i))).toEqual(order);
});

test.each(["quadrant", "impact", "recurring"] as const)("sort %s: in whatever order the list comes, the order is by its key, then newest", (sort) => {
  const ideas = Array.from({ length: 40 }, (_, i) =>
    makeIdea({ impact: (i % 4) / 4, effort: (i % 3) / 3, occurrences: i % 5, createdAt: `2026-01-${String(40 - i).padStart(2, "0")}` }),
  );
  const key = (i: Idea) => (sort === "quadrant" ? ideaPriorityScore(i) : sort === "impact" ? (i.impact ?? -Infinity) : i.occurrences);
  const expected = [...ideas].sort((a, b) => key(b) - key(a) || (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0)).map((i) => i.id);
  const shuffled = ideas.map((_, i) => ideas[(i * 17) % ideas.length]!);
  expect(sortIdeas(ideas, sort).map((i) => i.id)).toEqual(expected);
  expect(sortIdeas(shuffled, sort).map((i) => i.id)).toEqual(expected);
});

test("the visible list matches trimmed, case-insensitive text and does not change its input", () => {
  const a = makeIdea({ prompt: "Cache the Context list", createdAt: "2026-01-01" });
  const b = makeIdea({ prompt: "Retry flaky tests", createdAt: "2026-01-02" });
  const input = [a, b];
  expect(visibleIdeas(input, "  context ", "newest")).toEqual([a]);
  expect(visibleIdeas(input, "", "oldest")).toEqual([a, b]);
  expect(input).toEqual([a, b]);
});

test.each<[string, number]>([
  ["0", 1],
  ["letters", 1],
  ["", 1],
  ["-3", 1],
  ["250", 100],
  ["7.9", 7],
  ["25", 25],
])("sweep cap %j becomes %d", (text, cap) => {
  expect(clampSweepCap(text)).toBe(cap);
});

test("the sweep plan of a selection leaves out the ideas not open and those already being verified", () => {
  const open = makeIdea();
  const dismissed = makeIdea({ status: "dismissed" });
  const covered = makeIdea();
  const plan = sweepPlan([open, dismissed, covered], [], 25, new Set([covered.id]), () => "global");
  expect(plan).toEqual({
    source: "selection",
    sourceCount: 3,
    eligible: 2,
    sweptIds: [open.id],
    scopes: [{ scope: "global", count: 1 }],
    overCap: 0,
    notOpen: 1,
    inFlight: 1,
  });
});

test("without a selection the visible list is swept up to the cap, counted per scope in order of first appearance", () => {
  const rows = [makeIdea({ projectId: "b" }), makeIdea(), makeIdea({ projectId: "b" }), makeIdea()];
  const plan = sweepPlan([], rows, 3, new Set(), (i) => i.projectId ?? "global");
  expect(plan.source).toBe("filter");
  expect(plan.sweptIds).toEqual(rows.slice(0, 3).map((i) => i.id));
  expect(plan.scopes).toEqual([{ scope: "b", count: 2 }, { scope: "global", count: 1 }]);
  expect(plan.overCap).toBe(1);
});

test("pin drafts name what would change", () => {
  const pinned = makeIdea({ pinned: true });
  const loose = makeIdea();
  expect(pinDraft([], true)).toEqual({ kind: "blocked", reason: "nothing is selected" });
  expect(pinDraft([pinned], true)).toEqual({ kind: "blocked", reason: "every selected idea is already pinned" });
  expect(pinDraft([loose], false)).toEqual({ kind: "blocked", reason: "every selected idea is already unpinned" });
  expect(pinDraft([pinned, loose], true)).toEqual({ kind: "ready", value: [loose.id] });
});

test.each<[string, number, string, string, ReturnType<typeof scoreDraft>]>([
  ["nothing selected", 0, "0.5", "", { kind: "blocked", reason: "nothing is selected" }],
  ["impact out of range", 2, "1.2", "", { kind: "blocked", reason: "impact must be between 0 and 1" }],
  ["effort not a number", 2, "", "lots", { kind: "blocked", reason: "effort must be a number" }],
  ["impact wins over effort", 2, "x", "9", { kind: "blocked", reason: "impact must be a number" }],
  ["both blank", 2, " ", "", { kind: "blocked", reason: "enter an impact, an effort, or both" }],
  ["effort only", 2, "", " 0.25 ", { kind: "ready", value: { effort: 0.25 } }],
  ["both, 0 counts", 1, "0", "1", { kind: "ready", value: { impact: 0, effort: 1 } }],
])("score draft: %s", (_, count, impact, effort, draft) => {
  expect(scoreDraft(count, impact, effort)).toEqual(draft);
});

test.each<[string, Partial<typeof emptyNewIdea>, string]>([
  ["a blank prompt", { prompt: "  " }, "Prompt is required."],
  ["project scope without a project", { prompt: "p", scope: "project" }, "Pick a project, or switch scope to global."],
  ["an impact that is not a number", { prompt: "p", impact: "high" }, "Impact must be a number, or blank to leave it for triage."],
  ["an effort of 3", { prompt: "p", effort: "3" }, "Effort must be a number in [0, 1], or blank to leave it for triage."],
])("new idea refused: %s", (_, fields, reason) => {
  expect(newIdeaFrom({ ...emptyNewIdea, ...fields })).toEqual({ kind: "blocked", reason });
});

test("a new idea accepts any finite impact and sends the project only for the project scope", () => {
  expect(newIdeaFrom({ ...emptyNewIdea, prompt: " p ", impact: "3", project: "stale", files: "./a.ts\na.ts" })).toEqual({
    kind: "ready",
    value: { prompt: "p", kind: "feature", scope: "global", files: ["a.ts"], impact: 3 },
  });
  const project = newIdeaFrom({ ...emptyNewIdea, prompt: "p", scope: "project", project: "pr" });
  expect(project.kind === "ready" && project.value.project).toBe("pr");
});

test.each<[string, { prompt?: string; impact?: string; effort?: string }, ReturnType<typeof editPatchFrom>]>([
  ["no change", {}, { kind: "blocked", reason: "No changes to save." }],
  ["a blank impact clears a set one", { impact: "" }, { kind: "ready", value: { impact: null } }],
  ["an effort is set where there was none", { effort: "0.3" }, { kind: "ready", value: { effort: 0.3 } }],
  ["a trimmed new prompt", { prompt: " New words " }, { kind: "ready", value: { prompt: "New words" } }],
  ["effort out of range", { effort: "1.5" }, { kind: "blocked", reason: "Effort must be a number in [0, 1], or blank to clear it." }],
  ["blank prompt", { prompt: " " }, { kind: "blocked", reason: "Prompt is required." }],
])("edit patch: %s", (_, change, draft) => {
  const idea = makeIdea({ prompt: "Old", impact: 0.4, effort: null });
  expect(editPatchFrom(idea, { prompt: "Old", impact: "0.4", effort: "", ...change })).toEqual(draft);
});

const finished = (over: Partial<Parameters<typeof finishedLine>[0]>) =>
  finishedLine({ runId: "r", title: null, projectId: null, status: "succeeded", counts: null, batchCount: null, errorMessage: null, finishedAt: null, ...over });

test.each<[string, Partial<Parameters<typeof finishedLine>[0]>, string, string]>([
  ["a failed run", { status: "failed", errorMessage: "no root" }, "Verification run failed: no root", ""],
  ["nothing eligible", { batchCount: 0 }, "Nothing was eligible to verify", ""],
  ["no counts", {}, "Finished, but no verdict counts were reported", ""],
  [
    "counts with unruled and failed",
    { batchCount: 6, counts: { closed: 1, proposed: 2, unresolved: 0, failed: 1, unruled: 2 } },
    "Verified 6 idea(s): 1 closed, 2 proposed, 0 unresolved, 2 not ruled on",
    ", 1 failed",
  ],
])("finished verification line: %s", (_, over, text, failed) => {
  expect(finished(over)).toMatchObject({ text, failed });
});

test("subsystem band: ten shaded owners, the unattributed one, and the rest folded into one segment that selects nothing", () => {
  const owners = Array.from({ length: 12 }, (_, i) => ({ owner: `s${i}`, total: 2, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 2 }, ideaIds: [] }));
  const segments = subsystemSegments([...owners.slice(0, 5), { ...owners[0]!, owner: "(unattributed)", total: 6 }, ...owners.slice(5)], 30);
  expect(segments.map((s) => s.label)).toEqual([...owners.slice(0, 10).map((o) => o.owner), "(unattributed)", "Other (2 subsystem(s))"]);
  expect(segments[9]?.opacity).toBeCloseTo(0.55);
  expect(segmentLabel(segments[11]!)).toBe("Other (2 subsystem(s)): 4 idea(s), 13.3% of the backlog. Too small to draw one by one, so this segment selects nothing.");
  expect(subsystemSegments(owners.slice(0, 1), 0)[0]?.share).toBe(0);
});

test.each([
  [{ impact: 0.5, effort: 0.2, impactSource: "operator", effortSource: "triage-model" }, "impact 0.50 (you) · effort 0.20 (model)"],
  [{ impact: null, effort: 0.25, impactSource: null, effortSource: null }, "effort 0.25"],
  [{ impact: 1, effort: null, impactSource: "odd", effortSource: null }, "impact 1.00 (odd)"],
  [{ impact: null, effort: null, impactSource: null, effortSource: null }, "unscored"],
])("score summary %#", (row, text) => {
  expect(scoreSummary(row)).toBe(text);
});

describe("the chosen group's ideas", () => {
  const [a, b, c, d] = [makeIdea({ prompt: "Cache the list" }), makeIdea({ prompt: "Drop the poll" }), makeIdea({ prompt: "Cache the tree" }), makeIdea()];
  const known = new Map([a, b, c].map((i) => [i.id, i]));
  const report = {
    ideas: [a, b, c, d].map((i, n) => ({ id: i.id, owner: n < 2 ? "apps/board" : "tests" })),
    categories: [
      // d is listed by the list but not known to it; "ghost" is in no report row.
      { slug: "speed", ideaIds: [c.id, "ghost", a.id, a.id, d.id] },
      { slug: "empty", ideaIds: [] },
    ],
  };
  test.each<[string, "subsystem" | "category", string | null, string, string[]]>([
    ["no group", "category", null, "", []],
    ["a category keeps its order, drops ids the report or the list lacks, and repeats", "category", "speed", "", [c.id, a.id]],
    ["the filter text narrows a category", "category", "speed", "tree", [c.id]],
    ["an unknown category", "category", "nope", "", []],
    ["an owner's ideas in report order", "subsystem", "apps/board", "", [a.id, b.id]],
    ["an owner whose ideas the list lacks", "subsystem", "tests", "", [c.id]],
  ])("%s", (_, mode, group, text, ids) => {
    expect(groupIdeaIds(mode, report, group, known, text)).toEqual(ids);
  });

  test("a 10,000-idea category reads the report's ideas once, not once per id", () => {
    const many = Array.from({ length: 10_000 }, (_, n) => ({ id: `id-${n}`, owner: "o" }));
    let reads = 0;
    const counted = new Proxy(many, {
      get(target, key, receiver) {
        if (typeof key === "string" && /^\d+$/.test(key)) reads += 1;
        return Reflect.get(target, key, receiver) as unknown;
      },
    });
    const all = new Map(many.map(({ id }) => [id, makeIdea({ id })]));
    const ids = groupIdeaIds("category", { ideas: counted, categories: [{ slug: "s", ideaIds: many.map((i) => i.id).reverse() }] }, "s", all, "");
    expect(ids).toHaveLength(10_000);
    expect(ids[0]).toBe("id-9999");
    expect(reads).toBeLessThanOrEqual(10_000);
  });
});
