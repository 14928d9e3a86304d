// A read-only, zoomable graph of a sequence, with a run's progress over it.
import { Background, BackgroundVariant, Controls, MiniMap, ReactFlow } from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import "./sequence-graph.css";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { Result } from "../bridge/result";
import { Button } from "../ui/Button";
import { EmptyState } from "../ui/EmptyState";
import { layoutWithElk } from "./elk-engine";
import { holdResizeLoopErrors } from "./resize-loop";
import { toFlowGraph, withRunOverlay } from "./flow";
import { cachedLayout, createLayoutCache, LAYOUT_DIRECTION, layoutKey, type LayoutFunction, type Positions } from "./layout";
import {
  applyGroupCollapse,
  buildSequenceGraph,
  computeRunOverlay,
  expandGroup,
  groupOfCurrentStep,
  initialCollapsedGroups,
  stepGroupsOf,
  type GraphRun,
  type RoutedSpec,
  type SequenceGraph,
  type SequenceStep,
} from "./model";
import { graphEdgeTypes } from "./edges";
import { graphNodeTypes } from "./nodes";
import { StepDetail } from "./StepDetail";

export interface SequenceGraphCanvasProps {
  spec: RoutedSpec;
  run?: GraphRun;
  renderStepDetail?: (step: SequenceStep) => ReactNode;
  /** The layout function; the page's engine unless a test gives its own. */
  layout?: LayoutFunction;
}

const pageCache = createLayoutCache();

// Above this many drawn nodes only the visible ones are rendered. A smaller
// graph is rendered whole: culling it buys nothing.
export const VISIBLE_ONLY_FROM = 40;

interface Answer {
  key: string;
  specName: string;
  graph: SequenceGraph;
  result: Result<Positions>;
}

export function SequenceGraphCanvas({ spec, run, renderStepDetail, layout = layoutWithElk }: SequenceGraphCanvasProps) {
  const groups = useMemo(() => stepGroupsOf(spec), [spec]);
  const flat = useMemo(() => buildSequenceGraph(spec), [spec]);
  const [folding, setFolding] = useState<{ specName: string; collapsed: ReadonlySet<string> } | null>(null);
  const [held, setHeld] = useState<{ specName: string; group: string | null } | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [answer, setAnswer] = useState<Answer | null>(null);
  const lastGood = useRef<Answer | null>(null);
  const fitted = useFitOnResize();

  const folded = useMemo(
    () => (folding && folding.specName === spec.name ? folding.collapsed : initialCollapsedGroups(groups, spec.steps.length)),
    [folding, spec.name, spec.steps.length, groups],
  );
  const current = groupOfCurrentStep(groups, run);
  const heldGroup = held && held.specName === spec.name ? held.group : null;
  // The operator's hold lasts while the run stays in the same group.
  const [heldAt, setHeldAt] = useState(current);
  if (current !== heldAt) {
    setHeldAt(current);
    setHeld((h) => (h && h.group !== current ? null : h));
  }
  const drawnFolded = expandGroup(folded, current, heldGroup);
  const drawnKey = [...drawnFolded].sort().join("\n");
  // Keyed on the folded groups' text: the set is rebuilt on every render.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const drawn = useMemo(() => applyGroupCollapse(flat, groups, drawnFolded), [flat, groups, drawnKey]);
  const key = layoutKey(drawn, LAYOUT_DIRECTION);

  useEffect(() => {
    let live = true;
    void cachedLayout(drawn, { direction: LAYOUT_DIRECTION, cache: pageCache }, layout).then((result) => {
      if (live) setAnswer({ key, specName: spec.name, graph: drawn, result });
    });
    return () => {
      live = false;
    };
    // The layout key names the drawn graph whole; the graph object itself is new on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, layout]);

  if (answer?.result.ok && answer.key === key) lastGood.current = answer;
  const fold = (next: ReadonlySet<string>) => {
    setFolding({ specName: spec.name, collapsed: next });
    setHeld({ specName: spec.name, group: current });
  };
  const toggle = (id: string) => {
    const next = new Set(drawnFolded);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    fold(next);
  };

  const fresh = answer?.key === key;
  const shown = fresh ? answer : lastGood.current && lastGood.current.specName === spec.name ? lastGood.current : null;
  // A layout of the current key fits the current graph (kinds, labels and descriptions are not part of the key).
  const shownGraph = fresh ? drawn : shown?.graph;
  const flow = useMemo(() => {
    if (!shown?.result.ok || shownGraph === undefined) return null;
    const base = toFlowGraph(shownGraph, shown.result.value);
    const withToggle = { ...base, nodes: base.nodes.map((n) => ({ ...n, data: { ...n.data, onToggle: toggle } })) };
    return run ? withRunOverlay(withToggle, computeRunOverlay({ flat, drawn: shownGraph, groups, run })) : withToggle;
    // `toggle` reads the folded groups, which drawnKey names.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown, shownGraph, run, flat, groups, drawnKey]);

  const visibleOnly = flow !== null && flow.nodes.length > VISIBLE_ONLY_FROM;
  // Held from the commit that first draws over the limit: the cards start observing
  // their size in their own effects, which run before a passive effect of the canvas.
  useLayoutEffect(() => (visibleOnly ? holdResizeLoopErrors(window) : undefined), [visibleOnly]);

  const selectedStep = selected === null ? undefined : spec.steps.find((s) => `step:${s.name}` === selected);

  let body: ReactNode;
  if (shown && !shown.result.ok) body = <EmptyState title="Could not lay out this sequence" description={shown.result.error.message} />;
  else if (!flow) body = <EmptyState title="Laying out the graph…" />;
  else
    body = (
      <div ref={fitted.box} className="sequence-graph h-full min-h-96">
        <ReactFlow
          nodes={flow.nodes}
          edges={flow.edges}
          nodeTypes={graphNodeTypes}
          edgeTypes={graphEdgeTypes}
          onInit={fitted.onInit}
          forceColorMode="dark"
          minZoom={0.1}
          nodesDraggable={false}
          nodesConnectable={false}
          edgesFocusable={false}
          onlyRenderVisibleElements={visibleOnly}
          onNodeClick={(_, node) => setSelected(node.type === "step" ? node.id : null)}
          onPaneClick={() => setSelected(null)}
        >
          <Background variant={BackgroundVariant.Dots} />
          <Controls showInteractive={false} />
          <MiniMap pannable zoomable />
        </ReactFlow>
      </div>
    );

  return (
    <div className="flex h-full min-h-96 flex-col gap-2">
      {groups.length > 0 && (
        <div className="flex gap-2">
          <Button size="xs" onClick={() => fold(new Set())}>
            Expand all
          </Button>
          <Button size="xs" onClick={() => fold(new Set(groups.map((g) => g.id)))}>
            Collapse all
          </Button>
        </div>
      )}
      <div className="min-h-96 flex-1">{body}</div>
      <div>
        {selectedStep ? (
          renderStepDetail ? (
            renderStepDetail(selectedStep)
          ) : (
            <StepDetail step={selectedStep} />
          )
        ) : (
          <p className="text-sm text-text-muted">Click a step to see its {renderStepDetail ? "attempts" : "routes"}.</p>
        )}
      </div>
    </div>
  );
}

interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

interface Fitter {
  fitView: () => Promise<boolean>;
  getViewport: () => Viewport;
}

const sameViewport = (a: Viewport, b: Viewport) => Math.abs(a.x - b.x) < 0.5 && Math.abs(a.y - b.y) < 0.5 && Math.abs(a.zoom - b.zoom) < 1e-3;

/**
 * Fits the graph to the canvas when it opens and whenever the canvas changes
 * size (the dialog settling, a step's detail taking room, a window resize)
 * until the operator zooms or pans: a view that is no longer the last fit is
 * theirs, and stays. The fit waits for the next frame, so the observer never
 * resizes what it observes within its own callback.
 */
function useFitOnResize() {
  const instance = useRef<Fitter | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const frame = useRef(0);
  const size = useRef("");
  // The viewport the last fit left, null before the first has landed.
  const lastFit = useRef<Viewport | null>(null);
  const operatorMoved = useRef(false);
  const fit = useCallback(async () => {
    const flow = instance.current;
    if (flow === null || operatorMoved.current) return;
    if (lastFit.current !== null && !sameViewport(flow.getViewport(), lastFit.current)) {
      operatorMoved.current = true;
      return;
    }
    await flow.fitView();
    lastFit.current = flow.getViewport();
  }, []);
  const box = useCallback(
    (element: HTMLDivElement | null) => {
      observer.current?.disconnect();
      cancelAnimationFrame(frame.current);
      observer.current = null;
      if (element === null || typeof ResizeObserver === "undefined") return;
      observer.current = new ResizeObserver(([entry]) => {
        const next = entry ? `${Math.round(entry.contentRect.width)}x${Math.round(entry.contentRect.height)}` : "";
        if (next === size.current) return;
        size.current = next;
        cancelAnimationFrame(frame.current);
        frame.current = requestAnimationFrame(() => void fit());
      });
      observer.current.observe(element);
    },
    [fit],
  );
  const onInit = useCallback(
    (flow: Fitter) => {
      instance.current = flow;
      void fit();
    },
    [fit],
  );
  return { box, onInit };
}

export default SequenceGraphCanvas;
