// The graph's edge: a smooth-step path whose label is page text over the
// canvas, so it keeps its full colour when the edge itself is faded.
import { BaseEdge, EdgeLabelRenderer, getSmoothStepPath, type EdgeProps } from "@xyflow/react";

export function LabelledStepEdge({ sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition, label, markerEnd, style }: EdgeProps) {
  const [path, labelX, labelY] = getSmoothStepPath({ sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition });
  return (
    <>
      <BaseEdge path={path} markerEnd={markerEnd} style={style} />
      {typeof label === "string" && label !== "" && (
        <EdgeLabelRenderer>
          <div className="sequence-graph-edge-label nodrag nopan" style={{ transform: `translate(-50%, -50%) translate(${labelX}px, ${labelY}px)` }}>
            {label}
          </div>
        </EdgeLabelRenderer>
      )}
    </>
  );
}

// Registered under the type the flow graph names, so the graph model stays as it is.
export const graphEdgeTypes = { smoothstep: LabelledStepEdge };
