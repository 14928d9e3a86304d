import type { ElkNode } from "elkjs/lib/elk-api";
import { describe, expect, it, vi } from "vitest";
import { cachedLayout, createLayoutCache, layoutKey, toElkGraph, type LayoutFunction } from "./layout";
import { applyGroupCollapse, buildSequenceGraph, stepGroupsOf, type RoutedSpec } from "./model";

function spec(label: string, description: string | null = null): RoutedSpec {
  return {
    name: "s",
    entry: "a",
    steps: [
      { name: "a", kind: "worker", description, group: "G", routes: [{ label, to: "b" }] },
      { name: "b", kind: "worker", description: null, group: "G", routes: [{ label: "again", to: "a" }, { label: null, to: null }] },
    ],
  };
}

// A stand-in engine that places every node it is given.
const placeAll: LayoutFunction = async (graph) => {
  const place = (n: ElkNode): ElkNode => ({ ...n, x: 0, y: 0, width: n.width ?? 300, height: n.height ?? 200, children: n.children?.map(place) });
  return place(graph);
};

const drawn = (sp: RoutedSpec, folded: string[] = []) => applyGroupCollapse(buildSequenceGraph(sp), stepGroupsOf(sp), new Set(folded));

describe("toElkGraph", () => {
  it("nests members in their unfolded group and reverses back edges", () => {
    const elk = toElkGraph(drawn(spec("next")));
    expect(elk.children?.map((c) => [c.id, c.children?.map((k) => k.id), c.layoutOptions])).toEqual([
      ["group:G", ["step:a", "step:b", "end:step:b"], { "elk.padding": "[top=32,left=12,bottom=12,right=12]" }],
    ]);
    expect(elk.edges?.map((e) => [e.sources[0], e.targets[0]])).toEqual([
      ["step:a", "step:b"],
      ["step:a", "step:b"], // b -> a closes the loop and is handed over reversed
      ["step:b", "end:step:b"],
    ]);
  });
});

describe("cachedLayout", () => {
  it("shares one layout between specs differing only in labels and descriptions", async () => {
    const cache = createLayoutCache();
    const layout = vi.fn(placeAll);
    const first = await cachedLayout(drawn(spec("next")), { direction: "DOWN", cache }, layout);
    const second = await cachedLayout(drawn(spec("other", "words")), { direction: "DOWN", cache }, layout);
    expect(first.ok && second.ok).toBe(true);
    expect(second).toBe(first);
    expect(layout).toHaveBeenCalledTimes(1);
  });

  it("reuses the first layout after folding and unfolding again", async () => {
    const cache = createLayoutCache();
    const layout = vi.fn(placeAll);
    for (const folded of [[], ["group:G"], []]) await cachedLayout(drawn(spec("x"), folded), { direction: "DOWN", cache }, layout);
    expect(layout).toHaveBeenCalledTimes(2);
  });

  it.each([
    {
      name: "a node without a position",
      engine: (async (g) => ({ ...g, children: [] })) as LayoutFunction,
      message: "ELK returned no position for node 'group:G'",
    },
    { name: "an engine failure", engine: (() => Promise.reject(new Error("boom"))) as LayoutFunction, message: "ELK layout failed: boom" },
  ])("reports $name and retries on the next request", async ({ engine, message }) => {
    const cache = createLayoutCache();
    const graph = drawn(spec("x"));
    const failed = await cachedLayout(graph, { direction: "DOWN", cache }, engine);
    expect(failed.ok ? "" : failed.error.message).toBe(message);
    expect(cache.keys()).toEqual([]);
    const again = await cachedLayout(graph, { direction: "DOWN", cache }, placeAll);
    expect(again.ok).toBe(true);
  });

  it("keeps the most recently stored entries; reading does not reorder", () => {
    const cache = createLayoutCache(2);
    const p = Promise.resolve({ ok: true, value: new Map() } as const);
    cache.set("a", p);
    cache.set("b", p);
    cache.get("a");
    cache.set("c", p);
    expect(cache.keys()).toEqual(["b", "c"]);
    cache.set("b", p);
    expect(cache.keys()).toEqual(["c", "b"]);
  });

  it("keys on structure: a changed edge end or a new parent is a new layout", () => {
    const base = layoutKey(drawn(spec("x")), "DOWN");
    expect(layoutKey(drawn(spec("x"), ["group:G"]), "DOWN")).not.toBe(base);
    expect(layoutKey(drawn(spec("x")), "RIGHT")).not.toBe(base);
  });
});
