// The laid-out graph as React Flow nodes and edges, and the run drawn over it.
import { MarkerType, type Edge, type Node } from "@xyflow/react";
import { formatDuration } from "../utils/format";
import { GRAPH_NODE_SIZES, type Positions } from "./layout";
import { spanElapsedMs, type GraphEdge, type GraphNode, type GroupOverlay, type RunOverlay, type SequenceGraph, type Span, type StepOverlay } from "./model";

export type FlowNodeData = { node: GraphNode; overlay?: StepOverlay | GroupOverlay; reached?: boolean; onToggle?: (id: string) => void };
export type FlowNode = Node<FlowNodeData>;
export type FlowGraph = { nodes: FlowNode[]; edges: Edge[] };

export type EdgeStyle = "implicit" | "back" | "terminal" | "plain";

export function edgeStyleOf(edge: GraphEdge): EdgeStyle {
  return edge.implicit ? "implicit" : edge.back ? "back" : edge.terminal ? "terminal" : "plain";
}

const flowType = { step: "step", terminal: "terminal", missing: "missing", group: "stepGroup" } as const;

function edgeLabel(edge: GraphEdge): string | undefined {
  const text = edge.labels.filter((l): l is string => l !== null).join(", ");
  return text === "" ? undefined : text;
}

export function toFlowGraph(graph: SequenceGraph, positions: Positions): FlowGraph {
  const ordered = [...graph.nodes.filter((n) => n.type === "group"), ...graph.nodes.filter((n) => n.type !== "group")];
  const nodes = ordered.map((node): FlowNode => {
    const box = positions.get(node.id)!;
    const size = node.type === "group" && !node.collapsed ? { width: box.width, height: box.height } : GRAPH_NODE_SIZES[node.type];
    const parent = "parent" in node ? node.parent : undefined;
    return {
      id: node.id,
      position: { x: box.x, y: box.y },
      ...size,
      measured: size,
      ...(parent !== undefined ? { parentId: parent } : {}),
      type: flowType[node.type],
      selectable: node.type === "step",
      data: { node },
    };
  });
  const edges = graph.edges.map(
    (edge): Edge => ({
      id: edge.id,
      source: edge.source,
      target: edge.target,
      type: "smoothstep",
      label: edgeLabel(edge),
      className: `sequence-graph-edge--${edgeStyleOf(edge)}`,
      markerEnd: { type: MarkerType.ArrowClosed },
      selectable: false,
    }),
  );
  return { nodes, edges };
}

export function withRunOverlay(flow: FlowGraph, overlay: RunOverlay): FlowGraph {
  const nodes = flow.nodes.map((n): FlowNode => {
    const node = n.data.node;
    if (node.type === "step") return { ...n, data: { ...n.data, overlay: overlay.steps.get(node.step.name) } };
    if (node.type === "group") return { ...n, data: { ...n.data, overlay: overlay.groups.get(node.id) } };
    if (node.type === "terminal") return { ...n, data: { ...n.data, reached: overlay.reachedTerminals.has(node.id) } };
    return n;
  });
  const edges = flow.edges.map((e): Edge => {
    const counted = overlay.edges.get(e.id);
    const traversals = counted?.traversals ?? 0;
    const label =
      counted?.back && traversals > 0 ? (e.label ? `${String(e.label)} ×${traversals}` : `×${traversals}`) : e.label;
    const taken = traversals > 0 ? "sequence-graph-edge--traversed" : "sequence-graph-edge--untaken";
    return { ...e, label, className: `${e.className} ${taken}` };
  });
  return { nodes, edges };
}

export function spanCostText(span: Span | null, cost: number | null, estimated: boolean, now: number): string {
  const ms = spanElapsedMs(span, now);
  const parts: string[] = [];
  if (ms !== null) parts.push(formatDuration(ms));
  if (cost !== null) parts.push(`${estimated ? "~" : ""}$${cost.toFixed(2)}`);
  return parts.join(" · ");
}
