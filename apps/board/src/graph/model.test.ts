import { describe, expect, it } from "vitest";
import {
  applyGroupCollapse,
  buildSequenceGraph,
  computeRunOverlay,
  edgeId,
  expandGroup,
  groupOfCurrentStep,
  hasStepRoutes,
  initialCollapsedGroups,
  spanElapsedMs,
  stepGroupsOf,
  stepNodeId,
  stepRunSpan,
  terminalNodeId,
  type RoutedSpec,
  type SequenceGraph,
} from "./model";

type StepShape = [name: string, routes: [label: string | null, to: string | null][], group?: string];

function spec(entry: string, steps: StepShape[]): RoutedSpec & { parallelism: string; version: number } {
  return {
    name: "s",
    entry,
    parallelism: "serial",
    version: 1,
    steps: steps.map(([name, routes, group]) => ({
      name,
      kind: "worker",
      description: null,
      group,
      routes: routes.map(([label, to]) => ({ label, to })),
    })),
  };
}

const e = (a: string, b: string) => edgeId(a, b);
const s = stepNodeId;
const backOf = (g: SequenceGraph) => g.edges.filter((x) => x.back).map((x) => [x.source, x.target]);

describe("buildSequenceGraph", () => {
  it.each([
    { name: "self-route", steps: [["a", [["again", "a"], ["ok", null]]]] as StepShape[], entry: "a", back: [[s("a"), s("a")]] },
    {
      name: "two-step loop",
      steps: [["a", [["next", "b"]]], ["b", [["retry", "a"], ["ok", null]]]] as StepShape[],
      entry: "a",
      back: [[s("b"), s("a")]],
    },
    {
      name: "loops among steps the entry never reaches",
      steps: [["a", [["x", "b"]]], ["b", [["y", "a"]]]] as StepShape[],
      entry: "nowhere",
      back: [[s("b"), s("a")]],
    },
    { name: "no loop", steps: [["a", [["n", "b"]]], ["b", [[null, null]]]] as StepShape[], entry: "a", back: [] },
  ])("finds back edges: $name", ({ steps, entry, back }) => {
    expect(backOf(buildSequenceGraph(spec(entry, steps)))).toEqual(back);
  });

  it("merges routes to one target, implicit only while every label is the implicit one", () => {
    const g = buildSequenceGraph(
      spec("a", [
        ["a", [["spendGuard", "b"], ["ok", "b"], ["spendGuard", "c"], ["spendGuard", "c"]]],
        ["b", []],
        ["c", []],
      ]),
    );
    expect(g.edges.map((x) => [x.target, x.labels, x.implicit])).toEqual([
      [s("b"), ["spendGuard", "ok"], false],
      [s("c"), ["spendGuard", "spendGuard"], true],
    ]);
  });

  it("adds one missing node per unknown target and keeps reachability", () => {
    const g = buildSequenceGraph(spec("a", [["a", [["x", "ghost"], ["y", "ghost"]]], ["lost", [["z", "ghost"]]]]));
    expect(g.nodes.map((n) => [n.type, n.id, n.type === "step" ? n.reachable : null])).toEqual([
      ["step", s("a"), true],
      ["step", s("lost"), false],
      ["missing", "missing:ghost", null],
    ]);
    expect(g.edges.map((x) => x.id)).toEqual([e(s("a"), "missing:ghost"), e(s("lost"), "missing:ghost")]);
  });

  // Names that look like the synthetic ids of other nodes must stay apart.
  it.each([
    { name: "a step named like an end node", steps: [["x", [[null, null]]], ["end:x", [[null, null]]]] as StepShape[] },
    { name: "a step named like a missing node", steps: [["a", [["l", "ghost"]]], ["missing:ghost", []]] as StepShape[] },
    { name: "a step named like a group", steps: [["group:g", [["l", "b"]]], ["b", []], ["c", []]] as StepShape[], groups: true },
    {
      name: "names holding the edge separator",
      steps: [["a->b", [["l", "c"]]], ["a", [["l", "b->c"]]], ["c", []], ["b->c", []]] as StepShape[],
    },
  ])("keeps every node and edge apart: $name", ({ steps, groups }) => {
    const shaped = groups ? steps.map(([name, routes], i): StepShape => (i > 0 ? [name, routes, "g"] : [name, routes])) : steps;
    const sp = spec(steps[0]![0], shaped);
    const flat = buildSequenceGraph(sp);
    const drawn = applyGroupCollapse(flat, stepGroupsOf(sp), new Set());
    for (const g of [flat, drawn]) {
      expect(new Set(g.nodes.map((n) => n.id)).size).toBe(g.nodes.length);
      expect(new Set(g.edges.map((x) => x.id)).size).toBe(g.edges.length);
    }
    const routeCount = sp.steps.reduce((n, st) => n + st.routes.length, 0);
    expect(flat.edges.length).toBe(routeCount);
    expect(flat.nodes.filter((n) => n.type === "step").length).toBe(sp.steps.length);
  });
});

describe("hasStepRoutes", () => {
  it.each([
    [[{ name: "a", routes: [{ label: null, to: null }] }], true],
    [[], false],
    [[{ name: "a" }], false],
    [[{ name: "a", routes: [{ label: 3, to: null }] }], false],
    [[{ name: "a", routes: [null] }], false],
  ])("%j → %s", (steps, expected) => {
    expect(hasStepRoutes({ name: "s", entry: "a", parallelism: "p", version: 1, steps })).toBe(expected);
  });
});

describe("folding", () => {
  const manySteps = (n: number): StepShape[] => Array.from({ length: n }, (_, i) => [`s${i}`, [], i % 2 ? "odd" : "even"]);

  it.each([
    [40, 0],
    [41, 2],
  ])("%i steps start with %i groups folded", (n, folded) => {
    const sp = spec("s0", manySteps(n));
    expect(initialCollapsedGroups(stepGroupsOf(sp), sp.steps.length).size).toBe(folded);
  });

  const grouped = spec("in", [
    ["in", [["go", "a"]]],
    ["a", [["next", "b"]], " G "],
    ["b", [["back", "a"], ["out", "after"], ["done", null]], "G"],
    ["after", [["loop", "a"], [null, null]]],
    ["blank", [], "  "],
  ]);

  it("folds a group: inner edges dropped, outside routes from the group node, ends merged", () => {
    const groups = stepGroupsOf(grouped);
    expect(groups).toEqual([{ id: "group:G", label: "G", members: ["a", "b"] }]);
    const drawn = applyGroupCollapse(buildSequenceGraph(grouped), groups, new Set(["group:G"]));
    expect(drawn.nodes.map((n) => n.id)).toEqual([
      s("in"),
      "group:G",
      s("after"),
      s("blank"),
      terminalNodeId("group:G"),
      terminalNodeId(s("after")),
    ]);
    expect(drawn.edges.map((x) => [x.source, x.target, x.labels, x.back])).toEqual([
      [s("in"), "group:G", ["go"], false],
      ["group:G", s("after"), ["out"], false],
      ["group:G", terminalNodeId("group:G"), ["done"], false],
      [s("after"), "group:G", ["loop"], true],
      [s("after"), terminalNodeId(s("after")), [null], false],
    ]);
  });

  it("unfolds a group: members keep their edges and carry the parent", () => {
    const flat = buildSequenceGraph(grouped);
    const drawn = applyGroupCollapse(flat, stepGroupsOf(grouped), new Set());
    expect(drawn.nodes.map((n) => [n.id, "parent" in n ? n.parent : undefined])).toEqual([
      [s("in"), undefined],
      ["group:G", undefined],
      [s("a"), "group:G"],
      [s("b"), "group:G"],
      [s("after"), undefined],
      [s("blank"), undefined],
      [terminalNodeId(s("b")), "group:G"],
      [terminalNodeId(s("after")), undefined],
    ]);
    expect(drawn.edges.map((x) => x.id)).toEqual(flat.edges.map((x) => x.id));
  });

  it("opens the current group unless the operator folded it while it was current", () => {
    const folded = new Set(["group:G", "group:H"]);
    expect([...expandGroup(folded, "group:G", null)]).toEqual(["group:H"]);
    expect(expandGroup(folded, "group:G", "group:G")).toBe(folded);
    expect(expandGroup(folded, null, null)).toBe(folded);
    expect(groupOfCurrentStep(stepGroupsOf(grouped), { status: "running", currentStep: "b" })).toBe("group:G");
    expect(groupOfCurrentStep(stepGroupsOf(grouped), { status: "running", currentStep: null })).toBeNull();
  });
});

describe("computeRunOverlay", () => {
  const loop = spec("a", [
    ["a", [["next", "b"]]],
    ["b", [["again", "a"], ["ok", null]]],
  ]);
  const at = (sec: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, sec)).toISOString();
  const attempt = (stepName: string, n: number, status: string, from: number, to?: number, costUsd?: number) => ({
    stepName,
    attempt: n,
    status,
    startedAt: at(from),
    finishedAt: to === undefined ? null : at(to),
    costUsd,
  });
  const overlay = (run: Parameters<typeof computeRunOverlay>[0]["run"], sp = loop, collapsed = new Set<string>()) => {
    const flat = buildSequenceGraph(sp);
    const groups = stepGroupsOf(sp);
    return computeRunOverlay({ flat, drawn: applyGroupCollapse(flat, groups, collapsed), groups, run });
  };

  it("counts traversals of a loop and the end reached", () => {
    const o = overlay({
      status: "succeeded",
      finishedAt: at(40),
      steps: [attempt("a", 1, "succeeded", 0, 1), attempt("b", 1, "succeeded", 1, 2), attempt("a", 2, "succeeded", 2, 3), attempt("b", 2, "succeeded", 3, 4)],
    });
    expect(o.edges.get(e(s("a"), s("b")))).toEqual({ traversals: 2, back: false });
    expect(o.edges.get(e(s("b"), s("a")))).toEqual({ traversals: 1, back: true });
    expect(o.edges.get(e(s("b"), terminalNodeId(s("b"))))?.traversals).toBe(1);
    expect([...o.reachedTerminals]).toEqual([terminalNodeId(s("b"))]);
  });

  it("does not reach the end of a run that failed after its last step succeeded", () => {
    const o = overlay({ status: "failed", steps: [attempt("a", 1, "succeeded", 0, 1), attempt("b", 1, "succeeded", 1, 2)] });
    expect(o.reachedTerminals.size).toBe(0);
    expect(o.edges.get(e(s("b"), terminalNodeId(s("b"))))?.traversals).toBe(0);
  });

  it("reports the latest in-place attempt and the total of all", () => {
    const o = overlay({
      status: "running",
      currentStep: "a",
      steps: [attempt("a", 1, "failed", 0, 10, 0.5), attempt("a", 2, "running", 20, undefined, 0.25)],
    });
    const a = o.steps.get("a")!;
    expect([a.state, a.attempts, a.pulse, a.latestCost, a.totalCost, a.estimated]).toEqual(["current", 2, true, 0.25, 0.75, true]);
    const now = Date.parse(at(25));
    expect(spanElapsedMs(a.latestSpan, now)).toBe(5000);
    expect(spanElapsedMs(a.totalSpan, now)).toBe(15000);
    expect(spanElapsedMs(a.totalSpan, now + 1000)).toBe(16000);
    expect(o.steps.get("b")!.state).toBe("todo");
  });

  it("closes an open attempt at the run's finish", () => {
    expect(stepRunSpan({ startedAt: at(0), finishedAt: null }, at(7))).toEqual({ settledMs: 7000, activeSince: [] });
    expect(stepRunSpan({ startedAt: "nonsense" }, null)).toBeNull();
    expect(stepRunSpan({ startedAt: at(0), finishedAt: "later" }, null)).toBeNull();
  });

  it("maps counts onto folded groups and drops loops inside them", () => {
    const sp = spec("in", [
      ["in", [["go", "a"]]],
      ["a", [["next", "b"]], "G"],
      ["b", [["back", "a"], ["done", null]], "G"],
    ]);
    const o = overlay(
      {
        status: "succeeded",
        steps: [attempt("in", 1, "succeeded", 0, 1), attempt("a", 1, "succeeded", 1, 2), attempt("b", 1, "failed", 2, 3), attempt("b", 2, "succeeded", 3, 4)],
      },
      sp,
      new Set(["group:G"]),
    );
    expect(o.edges.get(e(s("in"), "group:G"))?.traversals).toBe(1);
    expect([...o.reachedTerminals]).toEqual([terminalNodeId("group:G")]);
    expect(o.groups.get("group:G")?.state).toBe("done"); // b's retry replaced its failure
    expect([...o.edges.keys()]).not.toContain(e("group:G", "group:G"));
  });

  it("ignores malformed step runs instead of throwing", () => {
    const o = overlay({ status: "running", steps: [null, { stepName: 3 }, attempt("a", 1, "running", 0)] as unknown[] });
    expect(o.steps.get("a")?.state).toBe("current");
    expect(overlay({ status: "running", steps: "nope" }).steps.get("a")?.state).toBe("todo");
  });
});
