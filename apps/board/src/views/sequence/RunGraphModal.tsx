import { Suspense, useEffect, useRef, type KeyboardEvent } from "react";
import { X } from "lucide-react";
import { LazyGraphCanvas } from "../../graph/LazyGraphCanvas";
import type { RoutedSpec } from "../../graph/model";
import type { SequenceRun, SequenceSpec } from "../../services/sequence/records";
import { Button } from "../../ui/Button";
import { focusableElements } from "../../ui/roving-focus";

export interface RunGraphModalProps {
  spec: SequenceSpec & RoutedSpec;
  run: SequenceRun;
  onClose: () => void;
}

/** The run drawn on its pinned sequence, over the whole window. */
export function RunGraphModal({ spec, run, onClose }: RunGraphModalProps) {
  const dialog = useRef<HTMLDivElement>(null);

  // Focus moves in on open and back to where it was on close.
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusableElements(dialog.current)[0]?.focus();
    return () => previous?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== "Tab") return;
    const focusable = focusableElements(dialog.current);
    const first = focusable[0];
    const last = focusable.at(-1);
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const current = typeof run.currentStep === "string" ? run.currentStep : "—";
  return (
    <div className="fixed inset-0 z-50 flex bg-bg/80 p-6" onClick={onClose}>
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={`Run graph for ${String(run.sequenceName)}`}
        data-testid="run-graph-dialog"
        onKeyDown={onKeyDown}
        onClick={(e) => e.stopPropagation()}
        className="flex min-h-0 flex-1 flex-col gap-3 rounded border border-border bg-surface p-3"
      >
        <div className="flex items-center gap-4">
          <h2 className="font-bold text-text">{String(run.sequenceName)}</h2>
          <span className="text-text-muted">
            status <b className="text-text">{String(run.status)}</b>
          </span>
          <span className="text-text-muted">
            current <b className="text-text">{current}</b>
          </span>
          <span className="flex-1" />
          <Button size="sm" icon={X} onClick={onClose}>
            Close
          </Button>
        </div>
        <div className="min-h-0 flex-1">
          <Suspense fallback={<p className="text-text-muted">Loading the graph…</p>}>
            <LazyGraphCanvas spec={spec} run={run} />
          </Suspense>
        </div>
      </div>
    </div>
  );
}
