// The layered layout of a drawn graph: the engine's input, its positions, and
// a page-wide cache keyed by the graph's structure alone (labels and run data
// change often and never move a node).
import type { ElkExtendedEdge, ElkNode } from "elkjs/lib/elk-api";
import { failWith, ok, toError, type Result } from "../bridge/result";
import type { GraphNode, SequenceGraph } from "./model";

export const LAYOUT_DIRECTION = "DOWN";

export const ELK_LAYOUT_OPTIONS: Readonly<Record<string, string>> = {
  "elk.algorithm": "layered",
  "elk.direction": LAYOUT_DIRECTION,
  "elk.layered.considerModelOrder.strategy": "NODES_AND_EDGES",
  "elk.spacing.nodeNode": "32",
  "elk.layered.spacing.nodeNodeBetweenLayers": "48",
  "elk.hierarchyHandling": "INCLUDE_CHILDREN",
};

export const GROUP_PADDING = "[top=32,left=12,bottom=12,right=12]";

export const GRAPH_NODE_SIZES = {
  step: { width: 220, height: 56 },
  terminal: { width: 72, height: 28 },
  missing: { width: 180, height: 40 },
  group: { width: 220, height: 56 },
} as const;

export const LAYOUT_CACHE_CAPACITY = 20;

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
export type Positions = Map<string, Box>;

export type LayoutFunction = (graph: ElkNode) => Promise<ElkNode>;

const isUnfoldedGroup = (node: GraphNode) => node.type === "group" && !node.collapsed;
const parentOf = (node: GraphNode): string | null => ("parent" in node && node.parent !== undefined ? node.parent : null);

export function toElkGraph(graph: SequenceGraph, direction: string = LAYOUT_DIRECTION): ElkNode {
  const byId = new Map<string, ElkNode>();
  const top: ElkNode[] = [];
  for (const node of graph.nodes) {
    const elk: ElkNode = isUnfoldedGroup(node)
      ? { id: node.id, layoutOptions: { "elk.padding": GROUP_PADDING }, children: [] }
      : { id: node.id, ...GRAPH_NODE_SIZES[node.type] };
    byId.set(node.id, elk);
  }
  for (const node of graph.nodes) {
    const parent = parentOf(node);
    const into = parent === null ? undefined : byId.get(parent)?.children;
    (into ?? top).push(byId.get(node.id)!);
  }
  const edges: ElkExtendedEdge[] = graph.edges.map((edge) =>
    edge.back
      ? { id: edge.id, sources: [edge.target], targets: [edge.source] }
      : { id: edge.id, sources: [edge.source], targets: [edge.target] },
  );
  return { id: "root", layoutOptions: { ...ELK_LAYOUT_OPTIONS, "elk.direction": direction }, children: top, edges };
}

export function elkPositions(graph: SequenceGraph, result: ElkNode): Result<Positions> {
  const found = new Map<string, ElkNode>();
  const stack = [...(result.children ?? [])];
  while (stack.length > 0) {
    const node = stack.pop()!;
    found.set(node.id, node);
    stack.push(...(node.children ?? []));
  }
  const positions: Positions = new Map();
  for (const node of graph.nodes) {
    const at = found.get(node.id);
    const { x, y, width, height } = at ?? {};
    if (typeof x !== "number" || typeof y !== "number" || typeof width !== "number" || typeof height !== "number")
      return failWith(`ELK returned no position for node '${node.id}'`);
    positions.set(node.id, { x, y, width, height });
  }
  return ok(positions);
}

export function layoutKey(graph: SequenceGraph, direction: string): string {
  return JSON.stringify([
    direction,
    graph.nodes.map((n) => [n.type, n.id, parentOf(n)]),
    graph.edges.map((e) => [e.source, e.target, e.back]),
  ]);
}

export interface LayoutCache {
  get(key: string): Promise<Result<Positions>> | undefined;
  set(key: string, value: Promise<Result<Positions>>): void;
  delete(key: string): void;
  keys(): string[];
}

export function createLayoutCache(capacity: number = LAYOUT_CACHE_CAPACITY): LayoutCache {
  const entries = new Map<string, Promise<Result<Positions>>>();
  return {
    get: (key) => entries.get(key),
    set(key, value) {
      entries.delete(key);
      entries.set(key, value);
      while (entries.size > capacity) entries.delete(entries.keys().next().value!);
    },
    delete: (key) => void entries.delete(key),
    keys: () => [...entries.keys()],
  };
}

/**
 * The positions of a graph, from the cache when its structure was laid out
 * before. A failure is not kept, so the next request tries again.
 */
export function cachedLayout(
  graph: SequenceGraph,
  { direction, cache }: { direction: string; cache: LayoutCache },
  layout: LayoutFunction,
): Promise<Result<Positions>> {
  const key = layoutKey(graph, direction);
  const known = cache.get(key);
  if (known) return known;
  const answer = Promise.resolve()
    .then(() => layout(toElkGraph(graph, direction)))
    .then(
      (result) => elkPositions(graph, result),
      (cause: unknown) => failWith(`ELK layout failed: ${toError(cause).message}`, cause),
    )
    .then((result) => {
      if (!result.ok) cache.delete(key);
      return result;
    });
  cache.set(key, answer);
  return answer;
}
