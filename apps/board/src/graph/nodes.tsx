// The cards of the canvas: steps, groups, ends and routes to unknown steps.
import { Handle, Position, type NodeProps } from "@xyflow/react";
import type { CSSProperties } from "react";
import { useNow } from "../utils/use-now";
import { cx } from "../ui/cx";
import type { FlowNode } from "./flow";
import { spanCostText } from "./flow";
import type { GroupOverlay, Span, StepOverlay, StepState } from "./model";

export const STEP_KIND_STYLES: Record<string, { label: string; colour: string }> = {
  worker: { label: "worker", colour: "var(--color-blue)" },
  transform: { label: "transform", colour: "var(--color-teal)" },
  human: { label: "human", colour: "var(--color-yellow)" },
  setup: { label: "setup", colour: "var(--color-purple)" },
  acceptance: { label: "acceptance", colour: "var(--color-green)" },
};

export const RUN_STATE_STYLES: Record<StepState, { border: string; label: string }> = {
  todo: { border: "color-mix(in srgb, var(--border) 70%, transparent)", label: "to do" },
  done: { border: "var(--color-green)", label: "done" },
  current: { border: "var(--color-yellow)", label: "running" },
  awaiting: { border: "var(--color-blue)", label: "awaiting" },
  failed: { border: "var(--color-red)", label: "failed" },
  cancelled: { border: "var(--border-bright)", label: "cancelled" },
  superseded: { border: "var(--border-bright)", label: "superseded" },
};

const TIME_HOVER = "Time covers the latest in-place attempt of a row; cost covers all of them.";

function Handles() {
  return (
    <>
      <Handle type="target" position={Position.Top} isConnectable={false} />
      <Handle type="source" position={Position.Bottom} isConnectable={false} />
    </>
  );
}

/** The current time, ticking once a second only while a span still runs. */
function useSpanNow(...spans: (Span | null | undefined)[]): number {
  return useNow(1000, spans.some((s) => (s?.activeSince.length ?? 0) > 0));
}

const unreachableStyle: CSSProperties = { borderStyle: "dashed", opacity: 0.6 };

export function StepNode({ data }: NodeProps<FlowNode>) {
  const node = data.node;
  const overlay = data.overlay as StepOverlay | undefined;
  const now = useSpanNow(overlay?.totalSpan);
  if (node.type !== "step") return null;
  const kind = STEP_KIND_STYLES[node.step.kind] ?? { label: String(node.step.kind), colour: "var(--border-bright)" };
  const border = overlay ? RUN_STATE_STYLES[overlay.state].border : kind.colour;
  return (
    <div
      className={cx("sequence-graph-card", overlay?.pulse && "sequence-graph-pulse")}
      style={{ borderColor: border, ...(node.reachable ? {} : unreachableStyle) }}
    >
      <Handles />
      <div className="truncate font-bold text-text" title={node.step.name}>
        {node.step.name}
      </div>
      {overlay ? (
        <div title={TIME_HOVER}>
          <div className="flex gap-1 truncate">
            <span>{RUN_STATE_STYLES[overlay.state].label}</span>
            <span>{spanCostText(overlay.latestSpan, overlay.latestCost, overlay.estimated, now)}</span>
            {overlay.attempts > 1 && (
              <span className="text-yellow" title={`Attempt ${overlay.attempts}`}>
                ×{overlay.attempts}
              </span>
            )}
          </div>
          {overlay.attempts > 1 && <div className="truncate">Σ {spanCostText(overlay.totalSpan, overlay.totalCost, false, now)}</div>}
        </div>
      ) : (
        <div className="flex gap-2">
          <span style={{ color: kind.colour }}>{kind.label}</span>
          {node.isEntry && <span className="text-accent">entry</span>}
          {!node.reachable && <span className="text-yellow">unreachable</span>}
        </div>
      )}
    </div>
  );
}

export function GroupNode({ data }: NodeProps<FlowNode>) {
  const node = data.node;
  const overlay = data.overlay as GroupOverlay | undefined;
  const now = useSpanNow(overlay?.span);
  if (node.type !== "group") return null;
  const border = overlay ? RUN_STATE_STYLES[overlay.state].border : "var(--border-bright)";
  const facts = overlay ? (
    <>
      <span>{RUN_STATE_STYLES[overlay.state].label}</span>
      <span>{spanCostText(overlay.span, overlay.cost, overlay.estimated, now)}</span>
    </>
  ) : (
    <>
      <span>
        {node.memberCount} {node.memberCount === 1 ? "step" : "steps"}
      </span>
      {node.isEntry && <span className="text-accent">entry</span>}
      {!node.reachable && <span className="text-yellow">unreachable</span>}
    </>
  );
  return (
    <div
      className={cx(
        node.collapsed ? "sequence-graph-card items-center justify-center text-center" : "sequence-graph-frame",
        node.collapsed && overlay?.pulse && "sequence-graph-pulse",
      )}
      style={{ borderColor: border, ...(node.reachable ? {} : unreachableStyle) }}
    >
      {node.collapsed && <Handles />}
      <div className={cx("flex items-center gap-1", node.collapsed && "justify-center")}>
        <button
          type="button"
          className="nodrag nopan rounded border border-border px-1 leading-none text-text-muted hover:text-text"
          aria-expanded={!node.collapsed}
          aria-label={`${node.collapsed ? "Expand" : "Collapse"} group ${node.label}`}
          onClick={(event) => {
            event.stopPropagation();
            data.onToggle?.(node.id);
          }}
        >
          {node.collapsed ? "+" : "−"}
        </button>
        <span className="truncate font-bold text-text" title={node.label}>
          {node.label}
        </span>
      </div>
      <div className={cx("flex gap-2", node.collapsed && "justify-center")}>{facts}</div>
    </div>
  );
}

export function TerminalNode({ data }: NodeProps<FlowNode>) {
  const dimmed = data.reached === false;
  return (
    <div className={cx("sequence-graph-end", dimmed && "sequence-graph-end--dim")}>
      <Handles />
      end
    </div>
  );
}

export function MissingNode({ data }: NodeProps<FlowNode>) {
  if (data.node.type !== "missing") return null;
  return (
    <div className="sequence-graph-card sequence-graph-missing">
      <Handles />
      <div className="truncate" title={data.node.name}>
        {data.node.name}
      </div>
      <div>no such step</div>
    </div>
  );
}

export const graphNodeTypes = { step: StepNode, terminal: TerminalNode, missing: MissingNode, stepGroup: GroupNode };
