import { describe, expect, it } from "vitest";
import { toFlowGraph, withRunOverlay, spanCostText } from "./flow";
import type { Positions } from "./layout";
import { applyGroupCollapse, buildSequenceGraph, computeRunOverlay, stepGroupsOf, type RoutedSpec } from "./model";

const loop: RoutedSpec = {
  name: "loop",
  entry: "a",
  steps: [
    { name: "a", kind: "worker", group: "G", routes: [{ label: "next", to: "b" }] },
    { name: "b", kind: "worker", routes: [{ label: null, to: "a" }, { label: "spendGuard", to: null }] },
  ],
};

function flowOf(spec: RoutedSpec) {
  const flat = buildSequenceGraph(spec);
  const groups = stepGroupsOf(spec);
  const drawn = applyGroupCollapse(flat, groups, new Set());
  const positions: Positions = new Map(drawn.nodes.map((n) => [n.id, { x: 1, y: 2, width: 300, height: 100 }]));
  return { flat, groups, drawn, flow: toFlowGraph(drawn, positions) };
}

describe("toFlowGraph and withRunOverlay", () => {
  it("puts groups before their members and styles loop and implicit edges", () => {
    const { flow } = flowOf(loop);
    expect(flow.nodes.map((n) => [n.id, n.type, n.parentId, n.width])).toEqual([
      ["group:G", "stepGroup", undefined, 300],
      ["step:a", "step", "group:G", 220],
      ["step:b", "step", undefined, 220],
      ["end:step:b", "terminal", undefined, 72],
    ]);
    expect(flow.edges.map((e) => [e.label, e.className])).toEqual([
      ["next", "sequence-graph-edge--plain"],
      [undefined, "sequence-graph-edge--back"],
      ["spendGuard", "sequence-graph-edge--implicit"],
    ]);
  });

  it("marks taken edges and counts a loop taken twice", () => {
    const { flat, groups, drawn, flow } = flowOf(loop);
    const steps = ["a", "b", "a", "b", "a"].map((stepName, i) => ({ stepName, attempt: 1 + Math.floor(i / 2), status: "succeeded" }));
    const drawnFlow = withRunOverlay(flow, computeRunOverlay({ flat, drawn, groups, run: { status: "running", steps } }));
    expect(drawnFlow.edges.map((e) => [e.label, e.className?.split(" ")[1]])).toEqual([
      ["next", "sequence-graph-edge--traversed"],
      ["×2", "sequence-graph-edge--traversed"],
      ["spendGuard", "sequence-graph-edge--untaken"],
    ]);
    expect(drawnFlow.nodes.find((n) => n.id === "end:step:b")?.data.reached).toBe(false);
  });

  it.each([
    [{ settledMs: 65000, activeSince: [] }, 1.5, true, "1m 5s · ~$1.50"],
    [null, 0.123, false, "$0.12"],
    [{ settledMs: 0, activeSince: [1000] }, null, false, "2s"],
    [null, null, false, ""],
  ])("spanCostText %j %s %s", (span, cost, estimated, text) => {
    expect(spanCostText(span, cost, estimated, 3000)).toBe(text);
  });
});
