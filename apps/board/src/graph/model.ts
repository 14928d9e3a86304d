// The graph of a sequence definition and the overlay of one run over it. Pure
// functions only: the canvas lays out and draws what these return.
//
// Node ids carry a type tag ("step:", "end:", "missing:", "group:") so that no
// step name can take the id of another node: a step called "end:x" is
// "step:end:x", never the end node of step "x". Edge ids are the JSON text of
// their two endpoints, so a name holding "->" cannot merge two edges either.
import type { SequenceSpec } from "../services/sequence/records";

export type StepKind = "worker" | "transform" | "human" | "setup" | "acceptance";

export interface StepRoute {
  label: string | null;
  to: string | null;
}

export interface SequenceStep {
  name: string;
  kind: StepKind | string;
  description?: string | null;
  group?: unknown;
  routes: StepRoute[];
  [member: string]: unknown;
}

export interface GraphStepRun {
  stepName: string;
  attempt: number;
  status: string;
  startedAt?: string | null;
  finishedAt?: string | null;
  costUsd?: unknown;
  [member: string]: unknown;
}

export interface GraphRun {
  status: string;
  currentStep?: string | null;
  startedAt?: string | null;
  finishedAt?: string | null;
  steps?: unknown;
  [member: string]: unknown;
}

/** A spec whose steps all carry well-formed routes (older programs print none). */
export interface RoutedSpec {
  name: string;
  entry: string;
  steps: SequenceStep[];
}

export type GraphNode =
  | { type: "step"; id: string; step: SequenceStep; isEntry: boolean; reachable: boolean; parent?: string }
  | { type: "terminal"; id: string; from: string; parent?: string }
  | { type: "missing"; id: string; name: string }
  | { type: "group"; id: string; label: string; memberCount: number; collapsed: boolean; isEntry: boolean; reachable: boolean };

export interface GraphEdge {
  id: string;
  source: string;
  target: string;
  labels: (string | null)[];
  back: boolean;
  terminal: boolean;
  implicit: boolean;
}

export interface SequenceGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

export interface StepGroup {
  id: string;
  label: string;
  members: string[];
}

export interface Span {
  settledMs: number;
  activeSince: number[];
}

export type StepState = "todo" | "done" | "current" | "awaiting" | "failed" | "cancelled" | "superseded";

export interface StepOverlay {
  state: StepState;
  pulse: boolean;
  attempts: number;
  latestSpan: Span | null;
  totalSpan: Span | null;
  latestCost: number | null;
  totalCost: number | null;
  estimated: boolean;
}

export interface GroupOverlay {
  state: StepState;
  pulse: boolean;
  span: Span | null;
  cost: number | null;
  estimated: boolean;
}

export interface RunOverlay {
  steps: Map<string, StepOverlay>;
  groups: Map<string, GroupOverlay>;
  edges: Map<string, { traversals: number; back: boolean }>;
  reachedTerminals: Set<string>;
}

export const GROUP_COLLAPSE_THRESHOLD = 40;
export const IMPLICIT_ROUTE_LABEL = "spendGuard";
export const GROUP_STATE_PRIORITY: readonly StepState[] = ["failed", "awaiting", "current", "cancelled"];

export const stepNodeId = (name: string): string => `step:${name}`;
export const terminalNodeId = (id: string): string => `end:${id}`;
export const missingNodeId = (name: string): string => `missing:${name}`;
export const groupNodeId = (label: string): string => `group:${label}`;
export const groupTerminalId = (label: string): string => terminalNodeId(groupNodeId(label));
export const edgeId = (source: string, target: string): string => JSON.stringify([source, target]);

const isTextOrNull = (v: unknown) => v === null || typeof v === "string";

export function hasStepRoutes(spec: SequenceSpec): spec is SequenceSpec & RoutedSpec {
  if (!Array.isArray(spec.steps) || spec.steps.length === 0) return false;
  return spec.steps.every((step) => {
    if (!step || typeof step !== "object") return false;
    const { name, routes } = step as { name?: unknown; routes?: unknown };
    if (typeof name !== "string" || !Array.isArray(routes)) return false;
    return routes.every(
      (r) => r !== null && typeof r === "object" && isTextOrNull((r as StepRoute).label) && isTextOrNull((r as StepRoute).to),
    );
  });
}

function addEdge(edges: Map<string, GraphEdge>, source: string, target: string, label: string | null, terminal: boolean) {
  const id = edgeId(source, target);
  const implicit = label === IMPLICIT_ROUTE_LABEL;
  const known = edges.get(id);
  if (known) {
    known.labels.push(label);
    known.implicit &&= implicit;
  } else {
    edges.set(id, { id, source, target, labels: [label], back: false, terminal, implicit });
  }
}

function mergeRouteEdges(spec: RoutedSpec): GraphEdge[] {
  const names = new Set(spec.steps.map((s) => s.name));
  const edges = new Map<string, GraphEdge>();
  for (const step of spec.steps) {
    const source = stepNodeId(step.name);
    for (const route of step.routes) {
      const target =
        route.to === null ? terminalNodeId(source) : names.has(route.to) ? stepNodeId(route.to) : missingNodeId(route.to);
      addEdge(edges, source, target, route.label, route.to === null);
    }
  }
  return [...edges.values()];
}

export function findBackEdges(
  entry: string | null,
  nodeIds: readonly string[],
  edges: readonly GraphEdge[],
): { reachable: Set<string>; backEdges: Set<string> } {
  const known = new Set(nodeIds);
  const adjacency = new Map<string, GraphEdge[]>();
  for (const edge of edges) {
    if (!known.has(edge.target)) continue;
    const list = adjacency.get(edge.source) ?? [];
    list.push(edge);
    adjacency.set(edge.source, list);
  }
  const visited = new Set<string>();
  const onStack = new Set<string>();
  const backEdges = new Set<string>();
  const search = (start: string) => {
    const stack: { node: string; next: number }[] = [];
    const visit = (node: string) => {
      visited.add(node);
      onStack.add(node);
      stack.push({ node, next: 0 });
    };
    visit(start);
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!;
      const list = adjacency.get(top.node) ?? [];
      if (top.next >= list.length) {
        stack.pop();
        onStack.delete(top.node);
        continue;
      }
      const edge = list[top.next++]!;
      if (onStack.has(edge.target)) backEdges.add(edge.id);
      else if (!visited.has(edge.target)) visit(edge.target);
    }
  };
  if (entry !== null && known.has(entry)) search(entry);
  const reachable = new Set(visited);
  for (const id of nodeIds) if (!visited.has(id)) search(id);
  return { reachable, backEdges };
}

export function buildSequenceGraph(spec: RoutedSpec): SequenceGraph {
  const edges = mergeRouteEdges(spec);
  const entry = stepNodeId(spec.entry);
  const { reachable, backEdges } = findBackEdges(
    entry,
    spec.steps.map((s) => stepNodeId(s.name)),
    edges,
  );
  for (const edge of edges) edge.back = backEdges.has(edge.id);
  const nodes: GraphNode[] = spec.steps.map((step) => {
    const id = stepNodeId(step.name);
    return { type: "step", id, step, isEntry: id === entry, reachable: reachable.has(id) };
  });
  for (const step of spec.steps) {
    if (step.routes.some((r) => r.to === null)) {
      const from = stepNodeId(step.name);
      nodes.push({ type: "terminal", id: terminalNodeId(from), from });
    }
  }
  const names = new Set(spec.steps.map((s) => s.name));
  const missing = new Set<string>();
  for (const step of spec.steps)
    for (const route of step.routes)
      if (route.to !== null && !names.has(route.to) && !missing.has(route.to)) {
        missing.add(route.to);
        nodes.push({ type: "missing", id: missingNodeId(route.to), name: route.to });
      }
  return { nodes, edges };
}

export function groupLabelOf(step: SequenceStep): string | null {
  if (typeof step.group !== "string") return null;
  const label = step.group.trim();
  return label === "" ? null : label;
}

export function stepGroupsOf(spec: RoutedSpec): StepGroup[] {
  const groups = new Map<string, StepGroup>();
  for (const step of spec.steps) {
    const label = groupLabelOf(step);
    if (label === null) continue;
    const group = groups.get(label) ?? { id: groupNodeId(label), label, members: [] };
    group.members.push(step.name);
    groups.set(label, group);
  }
  return [...groups.values()];
}

export function initialCollapsedGroups(groups: readonly StepGroup[], stepCount: number): Set<string> {
  return stepCount > GROUP_COLLAPSE_THRESHOLD ? new Set(groups.map((g) => g.id)) : new Set();
}

/** Step node id to the group it belongs to. */
function membership(groups: readonly StepGroup[]): Map<string, StepGroup> {
  const of = new Map<string, StepGroup>();
  for (const group of groups) for (const name of group.members) of.set(stepNodeId(name), group);
  return of;
}

/** Where a flat node is drawn once the folded groups are folded. */
export function drawnEndpoint(id: string, groups: readonly StepGroup[], collapsed: ReadonlySet<string>): string {
  return endpointMapper(groups, collapsed)(id);
}

function endpointMapper(groups: readonly StepGroup[], collapsed: ReadonlySet<string>): (id: string) => string {
  const of = membership(groups);
  return (id) => {
    const stepId = id.startsWith("end:step:") ? id.slice("end:".length) : id;
    const group = of.get(stepId);
    if (!group || !collapsed.has(group.id)) return id;
    return stepId === id ? group.id : terminalNodeId(group.id);
  };
}

export function applyGroupCollapse(
  graph: SequenceGraph,
  groups: readonly StepGroup[],
  collapsed: ReadonlySet<string>,
): SequenceGraph {
  if (groups.length === 0) return graph;
  const of = membership(groups);
  const nodes: GraphNode[] = [];
  const groupNodes = new Map<string, Extract<GraphNode, { type: "group" }>>();
  const added = new Set<string>();
  const groupNodeFor = (group: StepGroup) => {
    let node = groupNodes.get(group.id);
    if (!node) {
      node = {
        type: "group",
        id: group.id,
        label: group.label,
        memberCount: group.members.length,
        collapsed: collapsed.has(group.id),
        isEntry: false,
        reachable: false,
      };
      groupNodes.set(group.id, node);
      nodes.push(node);
    }
    return node;
  };
  for (const node of graph.nodes) {
    const stepId = node.type === "step" ? node.id : node.type === "terminal" ? node.from : null;
    const group = stepId === null ? undefined : of.get(stepId);
    if (!group) {
      nodes.push(node);
      continue;
    }
    const groupNode = groupNodeFor(group);
    if (node.type === "step") {
      groupNode.isEntry ||= node.isEntry;
      groupNode.reachable ||= node.reachable;
    }
    if (!groupNode.collapsed) {
      nodes.push({ ...node, parent: group.id } as GraphNode);
    } else if (node.type === "terminal") {
      const id = terminalNodeId(group.id);
      if (!added.has(id)) {
        added.add(id);
        nodes.push({ type: "terminal", id, from: group.id });
      }
    }
  }
  const map = endpointMapper(groups, collapsed);
  const merged = new Map<string, GraphEdge>();
  for (const edge of graph.edges) {
    const source = map(edge.source);
    const target = map(edge.target);
    if (source === target && groupNodes.get(source)?.collapsed) continue;
    const id = edgeId(source, target);
    const known = merged.get(id);
    if (known) {
      known.labels.push(...edge.labels);
      known.implicit &&= edge.implicit;
    } else {
      merged.set(id, { ...edge, id, source, target, labels: [...edge.labels] });
    }
  }
  const edges = [...merged.values()];
  const searched = nodes.filter((n) => n.type === "step" || (n.type === "group" && n.collapsed)) as (
    | Extract<GraphNode, { type: "step" }>
    | Extract<GraphNode, { type: "group" }>
  )[];
  const entry = searched.find((n) => n.isEntry)?.id ?? null;
  const { backEdges } = findBackEdges(
    entry,
    searched.map((n) => n.id),
    edges,
  );
  for (const edge of edges) edge.back = backEdges.has(edge.id);
  return { nodes, edges };
}

export function isRunActive(status: string): boolean {
  return status === "queued" || status === "running";
}

function parseTime(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

export function stepRunSpan(
  attempt: { startedAt?: unknown; finishedAt?: unknown },
  runFinish: string | null | undefined,
): Span | null {
  const start = parseTime(attempt.startedAt);
  if (start === null) return null;
  const endText = typeof attempt.finishedAt === "string" ? attempt.finishedAt : runFinish;
  if (endText === null || endText === undefined) return { settledMs: 0, activeSince: [start] };
  const end = parseTime(endText);
  if (end === null) return null;
  return { settledMs: Math.max(0, end - start), activeSince: [] };
}

export function sumSpans(a: Span | null, b: Span | null): Span | null {
  if (a === null) return b;
  if (b === null) return a;
  return { settledMs: a.settledMs + b.settledMs, activeSince: [...a.activeSince, ...b.activeSince] };
}

export function spanElapsedMs(span: Span | null, now: number): number | null {
  if (span === null) return null;
  return span.activeSince.reduce((ms, since) => ms + Math.max(0, now - since), span.settledMs);
}

const sumCosts = (a: number | null, b: number | null) => (a === null ? b : b === null ? a : a + b);

/** The run's step runs that carry what the overlay reads; others are skipped. */
export function stepRunsOf(run: GraphRun): GraphStepRun[] {
  if (!Array.isArray(run.steps)) return [];
  return run.steps.filter(
    (s): s is GraphStepRun =>
      s !== null &&
      typeof s === "object" &&
      typeof (s as GraphStepRun).stepName === "string" &&
      typeof (s as GraphStepRun).attempt === "number" &&
      typeof (s as GraphStepRun).status === "string",
  );
}

export function stepRunState(status: string | undefined): StepState {
  switch (status) {
    case undefined:
      return "todo";
    case "succeeded":
      return "done";
    case "pending":
    case "dispatched":
    case "running":
      return "current";
    case "awaiting-human":
      return "awaiting";
    case "failed":
    case "cancelled":
    case "superseded":
      return status;
    default:
      return "todo";
  }
}

function stepOverlay(name: string, attempts: GraphStepRun[], run: GraphRun): StepOverlay {
  let latest: GraphStepRun | undefined;
  for (const a of attempts) if (!latest || a.attempt >= latest.attempt) latest = a;
  const state = stepRunState(latest?.status);
  const finish = typeof run.finishedAt === "string" ? run.finishedAt : null;
  const costOf = (a: GraphStepRun) => (typeof a.costUsd === "number" ? a.costUsd : null);
  const latestCost = latest ? costOf(latest) : null;
  return {
    state,
    pulse: state === "current" && isRunActive(run.status) && run.currentStep === name,
    attempts: latest?.attempt ?? 0,
    latestSpan: latest ? stepRunSpan(latest, finish) : null,
    totalSpan: attempts.reduce<Span | null>((sum, a) => sumSpans(sum, stepRunSpan(a, finish)), null),
    latestCost,
    totalCost: attempts.reduce<number | null>((sum, a) => sumCosts(sum, costOf(a)), null),
    estimated: state === "current" && latestCost !== null,
  };
}

export function groupOverlay(members: readonly StepOverlay[]): GroupOverlay {
  const state =
    GROUP_STATE_PRIORITY.find((s) => members.some((m) => m.state === s)) ??
    (members.some((m) => m.state !== "todo") ? "done" : "todo");
  return {
    state,
    pulse: members.some((m) => m.pulse),
    span: members.reduce<Span | null>((sum, m) => sumSpans(sum, m.totalSpan), null),
    cost: members.reduce<number | null>((sum, m) => sumCosts(sum, m.totalCost), null),
    estimated: members.some((m) => m.estimated),
  };
}

export function computeRunOverlay({
  flat,
  drawn,
  groups,
  run,
}: {
  flat: SequenceGraph;
  drawn: SequenceGraph;
  groups: readonly StepGroup[];
  run: GraphRun;
}): RunOverlay {
  const stepRuns = stepRunsOf(run);
  const byStep = new Map<string, GraphStepRun[]>();
  for (const s of stepRuns) byStep.set(s.stepName, [...(byStep.get(s.stepName) ?? []), s]);

  const steps = new Map<string, StepOverlay>();
  for (const node of flat.nodes)
    if (node.type === "step") steps.set(node.step.name, stepOverlay(node.step.name, byStep.get(node.step.name) ?? [], run));

  const groupOverlays = new Map<string, GroupOverlay>();
  for (const group of groups)
    groupOverlays.set(
      group.id,
      groupOverlay(group.members.map((m) => steps.get(m)).filter((o): o is StepOverlay => o !== undefined)),
    );

  const flatEdges = new Map(flat.edges.map((e) => [e.id, e]));
  const counted = new Map<string, number>();
  const count = (id: string) => {
    if (flatEdges.has(id)) counted.set(id, (counted.get(id) ?? 0) + 1);
  };
  for (let i = 1; i < stepRuns.length; i++)
    count(edgeId(stepNodeId(stepRuns[i - 1]!.stepName), stepNodeId(stepRuns[i]!.stepName)));
  const last = stepRuns[stepRuns.length - 1];
  if (last && last.status === "succeeded" && (run.status === "succeeded" || run.status === "cancelled")) {
    const from = stepNodeId(last.stepName);
    count(edgeId(from, terminalNodeId(from)));
  }

  const collapsed = new Set(drawn.nodes.filter((n) => n.type === "group" && n.collapsed).map((n) => n.id));
  const map = endpointMapper(groups, collapsed);
  const drawnIds = new Set(drawn.edges.map((e) => e.id));
  const traversals = new Map<string, number>();
  const reachedTerminals = new Set<string>();
  for (const [id, n] of counted) {
    const edge = flatEdges.get(id)!;
    const target = map(edge.target);
    const mapped = edgeId(map(edge.source), target);
    if (!drawnIds.has(mapped)) continue;
    traversals.set(mapped, (traversals.get(mapped) ?? 0) + n);
    if (edge.terminal) reachedTerminals.add(target);
  }
  const edges = new Map(drawn.edges.map((e) => [e.id, { traversals: traversals.get(e.id) ?? 0, back: e.back }]));
  return { steps, groups: groupOverlays, edges, reachedTerminals };
}

export function groupOfCurrentStep(groups: readonly StepGroup[], run: GraphRun | null | undefined): string | null {
  const current = run?.currentStep;
  if (typeof current !== "string") return null;
  return groups.find((g) => g.members.includes(current))?.id ?? null;
}

export function expandGroup(
  collapsed: ReadonlySet<string>,
  current: string | null,
  held: string | null,
): ReadonlySet<string> {
  if (current === null || current === held || !collapsed.has(current)) return collapsed;
  const next = new Set(collapsed);
  next.delete(current);
  return next;
}
