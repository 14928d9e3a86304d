import { describe, expect, it } from "vitest";
import { failWith, ok } from "../../bridge/result";
import type { SequenceRun } from "../../services/sequence/records";
import {
  listedRuns,
  archiveCheck,
  archiveOutcome,
  isPolled,
  leavesStatusFilter,
  nextRunSort,
  projectFacetGroups,
  projectFacetOptions,
  runActions,
  runInputText,
  runPullRequestUrl,
  sortRuns,
  toggleStatus,
  unarchiveCheck,
  unarchiveOutcome,
  emptyRunFilter,
  type ListAnswer,
  type RunList,
  type RunSortLookups,
} from "./model";

const run = (id: string, fields: Partial<SequenceRun> = {}): SequenceRun => ({
  id,
  status: "succeeded",
  sequenceName: "code-task",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  startedAt: null,
  finishedAt: null,
  archivedAt: null,
  steps: [],
  ...fields,
});

const lookups: RunSortLookups = { projectLabel: (id) => id, contextName: () => "", usageValue: (r) => (typeof r.costUsd === "number" ? r.costUsd : null) };
const ids = (runs: SequenceRun[]) => runs.map((r) => r.id);

describe("sortRuns", () => {
  it("sorts an unstarted run by its creation time under started", () => {
    const runs = [
      run("a", { startedAt: "2026-01-02T00:00:00Z" }),
      run("b", { startedAt: null, createdAt: "2026-01-03T00:00:00Z" }),
      run("c", { startedAt: "2026-01-01T00:00:00Z" }),
    ];
    expect(ids(sortRuns(runs, { key: "started", dir: "desc" }, lookups))).toEqual(["b", "a", "c"]);
  });

  it.each(["asc", "desc"] as const)("puts runs that are not paused last under waiting, %s", (dir) => {
    const runs = [
      run("done"),
      run("recent", { status: "paused", updatedAt: "2026-01-05T00:00:00Z" }),
      run("long", { status: "paused", updatedAt: "2026-01-01T00:00:00Z" }),
      run("live", { status: "running" }),
    ];
    const sorted = ids(sortRuns(runs, { key: "waiting", dir }, lookups));
    expect(sorted.slice(2)).toEqual(["done", "live"]);
    expect(sorted.slice(0, 2)).toEqual(dir === "asc" ? ["long", "recent"] : ["recent", "long"]);
  });

  it("compares numbers by value and keeps equal runs in their order", () => {
    const runs = [run("a", { costUsd: 10 }), run("b", { costUsd: 9 }), run("c", { costUsd: 10 }), run("d")];
    expect(ids(sortRuns(runs, { key: "usage", dir: "desc" }, lookups))).toEqual(["a", "c", "b", "d"]);
    expect(ids(sortRuns(runs, { key: "usage", dir: "asc" }, lookups))).toEqual(["b", "a", "c", "d"]);
  });

  it("flips the current key and starts another at its own direction", () => {
    expect(nextRunSort({ key: "started", dir: "desc" }, "started")).toEqual({ key: "started", dir: "asc" });
    expect(nextRunSort({ key: "started", dir: "asc" }, "sequence")).toEqual({ key: "sequence", dir: "asc" });
    expect(nextRunSort({ key: "sequence", dir: "asc" }, "usage")).toEqual({ key: "usage", dir: "desc" });
  });
});

describe("filters", () => {
  it("keeps the statuses in their own order", () => {
    const f = toggleStatus(toggleStatus(emptyRunFilter, "failed"), "queued");
    expect(f.statuses).toEqual(["queued", "failed"]);
    expect(toggleStatus(f, "failed").statuses).toEqual(["queued"]);
  });

  it("offers known projects by label and no project last", () => {
    const projects = [{ id: "p2", name: "Atlas" }, { id: "p1", name: "Board" }];
    const facets = [{ projectId: "p1" }, { projectId: null }, { projectId: "gone" }, { projectId: "p2" }];
    expect(projectFacetOptions(facets, emptyRunFilter, projects)).toEqual([
      { value: "p2", label: "Atlas" },
      { value: "p1", label: "Board" },
      { value: null, label: "no project" },
    ]);
  });
});

describe("projectFacetGroups", () => {
  const options = [
    { value: "p2", label: "Atlas" },
    { value: "p1", label: "Board" },
    { value: "p3", label: "Cargo" },
    { value: null, label: "no project" },
  ];
  const contextOf = new Map([
    ["p1", "personal"],
    ["p2", "team"],
    ["p3", "personal"],
  ]);
  const names: Record<string, string> = { personal: "Personal", team: "Ops" };
  const nameOf = (id: string | null) => (id === null ? "Unassigned" : (names[id] ?? "gone"));
  const labels = (groups: ReturnType<typeof projectFacetGroups>) => groups.map((g) => [g.label, g.options.map((o) => o.label)]);

  it("groups the chips by their project's context in inventory order, no project last and unlabelled", () => {
    const inventory = { fanned: true, inventory: [{ contextId: "personal", store: "personal" }, { contextId: "team", store: "team" }] };
    expect(labels(projectFacetGroups(options, contextOf, inventory, nameOf))).toEqual([
      ["Personal", ["Board", "Cargo"]],
      ["Ops", ["Atlas"]],
      [null, ["no project"]],
    ]);
  });

  it("keeps one unlabelled row when the read was not fanned out", () => {
    const inventory = { fanned: false, inventory: [{ contextId: null, store: null }] };
    expect(labels(projectFacetGroups(options, contextOf, inventory, nameOf))).toEqual([[null, ["Atlas", "Board", "Cargo", "no project"]]]);
  });
});

describe("bulk checks", () => {
  const loaded = [run("a"), run("b", { status: "running" }), run("c", { archivedAt: "2026-01-02T00:00:00Z" }), run("d", { status: "paused" })];
  it.each([
    ["three with one running", ["a", "b", "c"], "1 selected run is still live (running)"],
    ["two live of two statuses", ["b", "d"], "2 selected runs are still live (paused, running)"],
    ["one off the page", ["a", "zz"], "1 selected run is off the loaded page"],
    ["two off the page", ["y", "zz", "b"], "2 selected runs are off the loaded page"],
    ["all terminal", ["a", "c"], null],
  ])("archive: %s", (_, selected, reason) => {
    expect(archiveCheck(selected, loaded)).toEqual(reason === null ? { ready: true } : { ready: false, reason });
  });

  it.each([
    ["one not archived", ["a"], "the selected run is not archived"],
    ["two not archived", ["a", "b"], "none of the 2 selected runs are archived"],
    ["one archived among them", ["a", "c"], null],
    ["one off the page", ["a", "zz"], null],
  ])("unarchive: %s", (_, selected, reason) => {
    expect(unarchiveCheck(selected, loaded)).toEqual(reason === null ? { ready: true } : { ready: false, reason });
  });

  it.each([
    [{ archived: 2, alreadyArchived: 0, notFound: 0, notTerminal: [] }, { ok: true, message: "2 archived" }],
    [
      { archived: 1, alreadyArchived: 1, notFound: 1, notTerminal: [{ id: "b", status: "running" }] },
      { ok: false, message: "1 archived · 1 already archived · 1 still live · 1 no longer listed" },
    ],
    [{ archived: 0, alreadyArchived: 3, notFound: 0, notTerminal: [] }, { ok: true, message: "0 archived · 3 already archived" }],
  ])("archive outcome %#", (report, outcome) => {
    expect(archiveOutcome(report)).toEqual(outcome);
  });

  it.each([
    [{ unarchived: 1, notArchived: 1, notFound: 0 }, { ok: true, message: "1 unarchived · 1 was not archived" }],
    [{ unarchived: 0, notArchived: 2, notFound: 1 }, { ok: false, message: "0 unarchived · 2 were not archived · 1 no longer listed" }],
  ])("unarchive outcome %#", (report, outcome) => {
    expect(unarchiveOutcome(report)).toEqual(outcome);
  });
});

describe("leavesStatusFilter", () => {
  it.each([
    ["running to succeeded under a running filter", "running", "succeeded", ["running"], true],
    ["running to succeeded without a filter", "running", "succeeded", [], false],
    ["into a status the filter shows", "running", "failed", ["running", "failed"], false],
    ["first sighting", null, "succeeded", ["running"], false],
    ["terminal to terminal", "failed", "succeeded", ["running"], false],
  ] as const)("%s", (_, previous, next, statuses, leaves) => {
    expect(leavesStatusFilter(previous, next, statuses)).toBe(leaves);
  });
});

describe("run detail rules", () => {
  const awaiting = { id: "s", stepName: "review", status: "awaiting-human" };
  it.each([
    ["running", run("r", { status: "running" }), { resume: false, rePin: false, retry: true, cancel: true, archive: false, unarchive: false }],
    ["blocked", run("r", { status: "blocked" }), { resume: false, rePin: false, retry: false, cancel: false, archive: false, unarchive: false }],
    ["paused at a gate", run("r", { status: "paused", steps: [awaiting] }), { resume: false, rePin: true, retry: false, cancel: true, archive: false, unarchive: false }],
    ["paused otherwise", run("r", { status: "paused" }), { resume: true, rePin: true, retry: false, cancel: true, archive: false, unarchive: false }],
    ["failed", run("r", { status: "failed" }), { resume: false, rePin: true, retry: true, cancel: false, archive: true, unarchive: false }],
    ["archived", run("r", { archivedAt: "2026-01-01T00:00:00Z" }), { resume: false, rePin: false, retry: false, cancel: false, archive: false, unarchive: true }],
  ])("actions of a %s run", (_, r, actions) => {
    expect(runActions(r)).toEqual(actions);
  });

  it.each([
    ["blocked", false],
    ["queued", true],
    ["running", true],
    ["paused", true],
    ["succeeded", false],
    ["failed", false],
    ["cancelled", false],
  ])("polls a %s run: %s", (status, polled) => {
    expect(isPolled(status)).toBe(polled);
  });

  it("takes the last http(s) pull request of a succeeded extract_pr", () => {
    const step = (status: string, prUrl: unknown, stepName = "extract_pr") => ({ id: "x", stepName, status, output: { prUrl } });
    const r = run("r", {
      steps: [
        step("succeeded", "https://github.com/o/r/pull/1"),
        step("succeeded", "https://github.com/o/r/pull/2"),
        step("failed", "https://github.com/o/r/pull/3"),
        step("succeeded", "javascript:alert(1)"),
        step("succeeded", "https://github.com/o/r/pull/4", "implement"),
      ],
    });
    expect(runPullRequestUrl(r)).toBe("https://github.com/o/r/pull/2");
  });

  it.each([
    [{ topic: "  ", task: "x" }, { label: "Run input (JSON)", text: '{\n  "topic": "  ",\n  "task": "x"\n}' }],
    [{ topic: " t ", brief: "b" }, { label: "Run input", text: "b" }],
    [null, null],
    [[1], { label: "Run input (JSON)", text: "[\n  1\n]" }],
  ])("run input %#", (input, shown) => {
    expect(runInputText(input)).toEqual(shown);
  });
});

describe("listedRuns", () => {
  const page = (runs: SequenceRun[], unreadable = 0) => ({ runs: ok({ runs, unreadable }), summary: null });
  const listed = (previous: RunList | null, answer: ListAnswer): RunList => {
    const list = listedRuns(previous, answer);
    if (!list.ok) throw list.error;
    return list.value;
  };
  const first = listed(null, { ...page([run("a")], 1), summary: { total: 1, projects: [{ projectId: null, count: 1 }] } });
  it("a failed summary leaves no total and the last project facets", () => {
    expect(listed(first, page([]))).toMatchObject({ unreadable: 0, total: null, projectFacets: [{ projectId: null, count: 1 }] });
  });
  it("a failed runs read fails the list with its error", () => {
    expect(listedRuns(first, { ...page([]), runs: failWith("exit 2") })).toMatchObject({ ok: false, error: { message: "exit 2" } });
  });
  it("a narrowed or repeated answer keeps the runs it still holds, so their rows are not redrawn", () => {
    const three = listed(first, page([run("a"), run("b"), run("c", { status: "paused" })]));
    const narrowed = listed(three, page([run("c", { status: "paused" })]));
    expect(narrowed.runs[0]).toBe(three.runs[2]);
    expect(listed(three, page([run("a"), run("b"), run("c", { status: "paused" })]))).toBe(three);
  });
});
