import { useEffect, useRef, type Key, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { RegionBoundary } from "./RegionBoundary";
import { clampRatio, defaultMinRatio } from "./split-ratio";

export { useSplitRatio } from "./split-ratio";

const keyboardStep = 0.05;

export interface SplitPaneProps {
  left: ReactNode;
  /** Null: the left pane takes the whole width (and stays mounted when a right pane comes). */
  right: ReactNode | null;
  ratio: number;
  onRatioChange: (ratio: number) => void;
  minRatio?: number;
  /** A new key mounts the right pane afresh (and replays its entrance). */
  rightKey?: Key;
  /** The right pane's name in its failure line: a fault there leaves the list working. */
  rightRegion?: string;
}

export function SplitPane({ left, right, ratio, onRatioChange, minRatio = defaultMinRatio, rightKey, rightRegion = "The panel" }: SplitPaneProps) {
  const container = useRef<HTMLDivElement>(null);
  // Ends a drag still in progress when the pane goes away.
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);

  const startDrag = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    const body = document.body.style;
    const previousCursor = body.cursor;
    const previousSelect = body.userSelect;
    body.cursor = "col-resize";
    body.userSelect = "none";
    const onMove = (move: globalThis.PointerEvent) => {
      const box = container.current?.getBoundingClientRect();
      if (!box || box.width === 0) return;
      onRatioChange(clampRatio((move.clientX - box.left) / box.width, minRatio));
    };
    const onUp = () => {
      endDrag.current = null;
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      body.cursor = previousCursor;
      body.userSelect = previousSelect;
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    endDrag.current = onUp;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowLeft" ? -keyboardStep : event.key === "ArrowRight" ? keyboardStep : 0;
    if (step === 0) return;
    event.preventDefault();
    onRatioChange(clampRatio(ratio + step, minRatio));
  };

  return (
    <div ref={container} className="flex h-full">
      <div className="@container min-w-0 overflow-hidden" style={{ width: right === null ? "100%" : `${ratio * 100}%` }}>
        {left}
      </div>
      {right !== null && (
        <div
          role="separator"
          aria-orientation="vertical"
          aria-valuenow={Math.round(ratio * 100)}
          aria-valuemin={Math.round(minRatio * 100)}
          aria-valuemax={Math.round((1 - minRatio) * 100)}
          tabIndex={0}
          onPointerDown={startDrag}
          onKeyDown={onKeyDown}
          className="group flex w-3 shrink-0 cursor-col-resize items-center justify-center"
        >
          <div className="h-8 w-0.5 bg-border group-hover:bg-border-bright group-focus:bg-border-bright" />
        </div>
      )}
      {right !== null && (
        <div key={rightKey} className="@container min-w-0 flex-1 animate-panel-in overflow-hidden">
          <RegionBoundary region={rightRegion}>{right}</RegionBoundary>
        </div>
      )}
    </div>
  );
}
