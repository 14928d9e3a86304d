// The layered layout of the 300-step sequence in this process, with the same
// engine the page's layout worker runs: a cold first layout, then the median
// of three of the drawn (groups folded) and the expanded graph.
import ELK from "elkjs/lib/elk.bundled.js";
import { countNodes, sequenceGraph } from "../tests/e2e/lib/large-graph.js";

const elk = new ELK();
const graphs = { drawn: sequenceGraph(new Set([4])), expanded: sequenceGraph(new Set([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])) };
const time = async (graph) => {
  const t = performance.now();
  await elk.layout(structuredClone(graph));
  return performance.now() - t;
};
console.log(`graph_layout_cold_ms ${(await time(graphs.drawn)).toFixed(0)}`);
for (const [name, graph] of Object.entries(graphs)) {
  const runs = [await time(graph), await time(graph), await time(graph)].sort((a, b) => a - b);
  console.log(`graph_layout_${name}_ms ${runs[1].toFixed(0)} (${countNodes(graph)} nodes)`);
}
