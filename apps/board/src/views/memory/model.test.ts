import { contextInventory } from "../../contexts/inventory";
import type { ContextEntry } from "../../contexts/types";
import type { MemoryFilter, MemoryStats, RecallJudge } from "../../services/memory/client";
import {
  draftProblem,
  emptyDraft,
  emptyListText,
  figuresTotal,
  isPressed,
  judgeChip,
  listTargets,
  projectContext,
  rememberedText,
  rememberRequest,
  resolvedText,
  searchTargets,
  showsLoadMore,
  toggleFilter,
  withoutProject,
  type FilterChoice,
  type StatsView,
} from "./model";

const entries: ContextEntry[] = [
  { tenantId: "p", tenantName: null, default: true, personal: true },
  { tenantId: "t", tenantName: "Team", default: false },
  { tenantId: "u", tenantName: "Other", default: false },
];
const name = (id: string | null) => id ?? "-";
const all = contextInventory(entries, { kind: "all" }, "p", true, name);
const team = contextInventory(entries, { kind: "one", contextId: "t" }, "p", true, name);
const single = contextInventory([], { kind: "all" }, null, true, name);
const stores = (targets: readonly { contextId: string | null; store: string | null }[]) => targets.map((t) => `${t.contextId}>${t.store}`);

const stats = (total: number, byProject: { projectId: string; count: number }[] = []): MemoryStats => ({
  total,
  byScope: { global: 0, project: 0 },
  byProject,
  byStatus: {},
  recallJudge: { runs24h: 0, ratedRuns24h: 0, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
});

describe("filter pills", () => {
  const global: FilterChoice = { kind: "global" };
  const rejected: FilterChoice = { kind: "status", status: "rejected" };
  const board: FilterChoice = { kind: "project", projectId: "b" };
  it.each<[string, MemoryFilter, FilterChoice, MemoryFilter]>([
    ["Rejected on", {}, rejected, { status: "rejected" }],
    ["Rejected off", { status: "rejected" }, rejected, {}],
    ["Global keeps the status", { status: "pending" }, global, { scope: "global", status: "pending" }],
    ["Global off leaves only the status", { scope: "global", status: "pending" }, global, { status: "pending" }],
    ["a project replaces Global", { scope: "global" }, board, { scope: "project", projectId: "b" }],
    ["a project off", { scope: "project", projectId: "b", status: "rejected" }, board, { status: "rejected" }],
    ["another project", { scope: "project", projectId: "x" }, board, { scope: "project", projectId: "b" }],
    ["a status keeps the project", { scope: "project", projectId: "b" }, rejected, { scope: "project", projectId: "b", status: "rejected" }],
  ])("%s", (_, before, choice, after) => {
    expect(toggleFilter(before, choice)).toEqual(after);
    expect(isPressed(after, choice)).toBe(!isPressed(before, choice));
  });

  it("drops only a project filter on a context change", () => {
    expect(withoutProject({ scope: "project", projectId: "b", status: "pending" })).toEqual({ status: "pending" });
    const kept = { scope: "global", status: "pending" } as const;
    expect(withoutProject(kept)).toBe(kept);
  });
});

describe("read targets", () => {
  it("reads the queue from the personal context only, and the list from every context", () => {
    expect(stores(listTargets("review", {}, all, undefined))).toEqual(["p>p"]);
    expect(stores(listTargets("all", {}, all, undefined))).toEqual(["p>p", "t>t", "u>u"]);
    expect(stores(listTargets("all", { scope: "global" }, all, undefined))).toEqual(["p>p"]);
    expect(stores(listTargets("all", { scope: "project", projectId: "b" }, all, "u"))).toEqual(["u>u"]);
    expect(stores(listTargets("review", {}, team, undefined))).toEqual(["t>p"]);
    expect(stores(listTargets("all", {}, single, undefined))).toEqual(["null>null"]);
  });

  it("searches global memories unless a project is chosen", () => {
    expect(stores(searchTargets({}, all, undefined))).toEqual(["p>p"]);
    expect(stores(searchTargets({ status: "pending" }, team, undefined))).toEqual(["t>p"]);
    expect(stores(searchTargets({ scope: "project", projectId: "b" }, all, "t"))).toEqual(["t>t"]);
  });

  it("finds a project's context in the projects, else in the per-context figures", () => {
    const figures: StatsView = {
      kind: "per-context",
      groups: [
        { target: { contextId: "p", store: "p" }, stats: stats(1) },
        { target: { contextId: "t", store: "t" }, stats: stats(2, [{ projectId: "gone", count: 2 }]) },
      ],
    };
    expect(projectContext("b", new Map([["b", "u"]]), figures)).toBe("u");
    expect(projectContext("gone", new Map(), figures)).toBe("t");
    expect(projectContext("nowhere", new Map(), figures)).toBeUndefined();
    expect(projectContext(undefined, new Map([["b", "u"]]), figures)).toBeUndefined();
  });
});

describe("figures and paging", () => {
  it.each<[string, StatsView | null, number | null]>([
    ["none", null, null],
    ["one", { kind: "one", stats: stats(7) }, 7],
    ["one failed", { kind: "one", stats: null }, null],
    ["summed", { kind: "per-context", groups: [{ target: { contextId: "p", store: "p" }, stats: stats(2) }, { target: { contextId: "t", store: "t" }, stats: stats(3) }] }, 5],
    ["a group failed", { kind: "per-context", groups: [{ target: { contextId: "p", store: "p" }, stats: stats(2) }, { target: { contextId: "t", store: "t" }, stats: null }] }, null],
  ])("total: %s", (_, figures, total) => {
    expect(figuresTotal(figures)).toBe(total);
  });

  it.each<[number, number | null, boolean]>([
    [200, null, true],
    [400, null, true],
    [0, null, false],
    [199, null, false],
    [200, 200, false],
    [200, 201, true],
    [10, 11, true],
  ])("%i shown of %s: load more %s", (shown, total, more) => {
    expect(showsLoadMore(shown, total)).toBe(more);
  });

  it("says why the list is empty", () => {
    expect(emptyListText("review", {})).toBe("Nothing awaiting review.");
    expect(emptyListText("all", { status: "rejected" })).toBe("No memories match this filter.");
    expect(emptyListText("all", {})).toBe("No memories yet.");
  });
});

describe("judge chip", () => {
  const now = Date.parse("2026-03-02T12:00:00Z");
  const judge = (lastRatedAt: string | null): RecallJudge => ({ runs24h: 9, ratedRuns24h: 4, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt });
  it.each<[string | null, string]>([
    ["2026-03-02T11:00:00Z", "Judge"],
    ["2026-03-01T12:00:00Z", "Judge"],
    ["2026-03-01T11:59:59Z", "Judge stale"],
    [null, "Judge stale"],
    ["yesterday", "Judge stale"],
  ])("last rated %s", (lastRatedAt, label) => {
    expect(judgeChip(judge(lastRatedAt), now).label).toBe(label);
  });
  it("says the runs and the last rating in its title", () => {
    expect(judgeChip(judge(null), now).title).toBe("recall judge: 9 runs / 4 rated in 24h; last rating never");
  });
});

describe("new memory", () => {
  const context = { kind: "context", contextId: "p" } as const;
  it.each<[string, Partial<typeof emptyDraft>, Parameters<typeof draftProblem>[1], string | null]>([
    ["no context picked wins", { content: "" }, { kind: "pick" }, "Pick a context in the header to save."],
    ["blank content", { content: "  " }, context, "Content is required."],
    ["project scope without a project", { content: "x", scope: "project" }, context, "Pick a project, or switch scope to global."],
    ["importance out of range", { content: "x", importance: "1.5" }, context, "Importance must be a number between 0 and 1."],
    ["importance not a number", { content: "x", importance: "high" }, context, "Importance must be a number between 0 and 1."],
    ["a good draft", { content: "x", importance: "0" }, { kind: "unshown" }, null],
  ])("%s", (_, fields, target, problem) => {
    expect(draftProblem({ ...emptyDraft, ...fields }, target)).toBe(problem);
  });

  it("trims the content and leaves out what was not given", () => {
    expect(rememberRequest({ ...emptyDraft, content: " x ", tags: "a, ,b" })).toEqual({
      content: "x",
      sourceType: "note",
      scope: "global",
      tags: ["a", " ", "b"],
      decayExempt: false,
    });
    expect(rememberRequest({ ...emptyDraft, content: "x", scope: "project", projectId: "b", importance: "0.3", pinned: true })).toMatchObject({
      projectId: "b",
      importance: 0.3,
      decayExempt: true,
    });
  });

  it.each<[{ status: string; origin?: unknown }, string]>([
    [{ status: "pending", origin: { contextId: "t", name: "Team" } }, "Memory queued for review in personal knowledge (see Review queue)"],
    [{ status: "pending" }, "Memory saved, pending review (global judge)"],
    [{ status: "approved" }, "Memory saved"],
  ])("saved %o", (memory, text) => {
    expect(rememberedText(memory)).toBe(text);
  });
});

it.each<[Parameters<typeof resolvedText>, string]>([
  [["new", "acknowledged"], "Kept the new memory"],
  [["old", "none"], "Kept the old memory"],
  [["both", "timed-out"], "Kept both memories; its inbox message stays open, messaging timed out"],
  [["new", "failed"], "Kept the new memory; its inbox message stays open, messaging failed"],
])("resolved %o", (args, text) => {
  expect(resolvedText(...args)).toBe(text);
});
