// A 300-step sequence: 200 steps in 10 groups of 20, 100 loose steps, a chain
// with a retry loop every 4 steps and a skip forward every 10. It is given to
// the engine as the canvas does: a folded group as one card, an open group as
// a frame around its members, loops reversed, merged routes as one edge.
export function sequenceGraph(openGroups) {
  const steps = 300;
  const groupOf = (i) => (i < 200 ? Math.floor(i / 20) : null);
  const drawnOf = (i) => {
    const g = groupOf(i);
    return g !== null && !openGroups.has(g) ? `group:g${g}` : `step:s${i}`;
  };
  const order = new Map(); // drawn node to the first step it draws
  for (let i = 0; i < steps; i++) if (!order.has(drawnOf(i))) order.set(drawnOf(i), i);
  const groups = new Map();
  const top = [];
  const node = (id, width, height) => ({ id, width, height });
  for (let i = 0; i < steps; i++) {
    const g = groupOf(i);
    const id = drawnOf(i);
    if (g !== null && openGroups.has(g)) {
      if (!groups.has(g)) {
        const frame = { id: `group:g${g}`, layoutOptions: { "elk.padding": "[top=32,left=12,bottom=12,right=12]" }, children: [] };
        groups.set(g, frame);
        top.push(frame);
      }
      groups.get(g).children.push(node(id, 220, 56));
    } else if (order.get(id) === i) top.push(node(id, 220, 56));
  }
  top.push(node("end:step:s299", 72, 28));
  const edges = new Map();
  const route = (a, b) => {
    const [source, target] = [drawnOf(a), b === null ? "end:step:s299" : drawnOf(b)];
    if (source === target && source.startsWith("group:")) return; // a loop inside a folded group
    const id = JSON.stringify([source, target]);
    if (edges.has(id)) return;
    const back = b !== null && order.get(target) <= order.get(source);
    edges.set(id, { id, sources: [back ? target : source], targets: [back ? source : target] });
  };
  for (let i = 0; i < steps; i++) {
    route(i, i + 1 < steps ? i + 1 : null);
    if (i % 4 === 3) route(i, i - 2);
    if (i % 10 === 5 && i + 25 < steps) route(i, i + 25);
  }
  return {
    id: "root",
    layoutOptions: {
      "elk.algorithm": "layered",
      "elk.direction": "DOWN",
      "elk.layered.considerModelOrder.strategy": "NODES_AND_EDGES",
      "elk.spacing.nodeNode": "32",
      "elk.layered.spacing.nodeNodeBetweenLayers": "48",
      "elk.hierarchyHandling": "INCLUDE_CHILDREN",
    },
    children: top,
    edges: [...edges.values()],
  };
}

export const countNodes = (graph) => (graph.children ?? []).reduce((n, c) => n + 1 + countNodes(c), 0);

