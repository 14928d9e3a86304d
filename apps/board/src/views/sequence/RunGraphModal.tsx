import { Suspense, useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { X } from "lucide-react";
import { LazyGraphCanvas } from "../../graph/LazyGraphCanvas";
import { spanElapsedMs, stepRunSpan, type RoutedSpec, type SequenceStep } from "../../graph/model";
import { runParkContext } from "../../forms/park-context";
import type { SequenceRun, SequenceSpec } from "../../services/sequence/records";
import { runUsageSummary, usageSummaryText } from "../../services/usage/units";
import { Button } from "../../ui/Button";
import { focusableElements, keepTabInside } from "../../ui/roving-focus";
import { formatDuration } from "../../utils/format";
import { useNow } from "../../utils/use-now";
import { stepsOf } from "./model";
import { StepRunsTable } from "./StepRunsTable";

export interface RunGraphModalProps {
  spec: SequenceSpec & RoutedSpec;
  run: SequenceRun;
  onClose: () => void;
  formatTime: (value: unknown) => string;
  onOpenJob: (jobId: string) => void;
}

function RunGraphHeader({ run }: { run: SequenceRun }) {
  const span = stepRunSpan({ startedAt: run.startedAt, finishedAt: run.finishedAt }, null);
  const now = useNow(1000, span !== null && span.activeSince.length > 0);
  const cost = usageSummaryText(runUsageSummary(run), "cost");
  const current = typeof run.currentStep === "string" ? run.currentStep : "—";
  const value = (label: string, children: ReactNode, title?: string) => (
    <span className="text-text-muted" title={title}>
      {label} <b className="text-text">{children}</b>
    </span>
  );
  return (
    <>
      <h2 className="font-bold text-text">{String(run.sequenceName)}</h2>
      {value("status", String(run.status))}
      {value("elapsed", formatDuration(spanElapsedMs(span, now)))}
      {value("cost", cost.text, cost.hover)}
      {value("current", current)}
    </>
  );
}

/** The run drawn on its pinned sequence, over the whole window. */
export function RunGraphModal({ spec, run, onClose, formatTime, onOpenJob }: RunGraphModalProps) {
  const dialog = useRef<HTMLDivElement>(null);

  // Focus moves in on open and back to where it was on close.
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusableElements(dialog.current)[0]?.focus();
    return () => previous?.focus();
  }, []);

  // Tab from the page body (after a click on the backdrop's edge, say) comes back into the dialog.
  useEffect(() => {
    const fromBody = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Tab" || document.activeElement !== document.body) return;
      const focusable = focusableElements(dialog.current);
      const next = event.shiftKey ? focusable.at(-1) : focusable[0];
      if (!next) return;
      event.preventDefault();
      next.focus();
    };
    document.addEventListener("keydown", fromBody);
    return () => document.removeEventListener("keydown", fromBody);
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.stopPropagation();
      onClose();
      return;
    }
    keepTabInside(event, focusableElements(dialog.current));
  };

  const steps = stepsOf(run);
  const parkContext = runParkContext(steps);
  const stepDetail = (step: SequenceStep) => {
    const runs = steps.filter((s) => s.stepName === step.name);
    if (runs.length === 0) return <p className="text-sm text-text-muted">{step.name} has not run yet.</p>;
    return (
      <StepRunsTable steps={runs} formatTime={formatTime} onOpenJob={onOpenJob} parkContext={parkContext} maxHeight="14rem" />
    );
  };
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
          <RunGraphHeader run={run} />
          <span className="flex-1" />
          <Button size="sm" icon={X} onClick={onClose}>
            Close
          </Button>
        </div>
        <div className="min-h-0 flex-1">
          <Suspense fallback={<p className="text-text-muted">Loading the graph…</p>}>
            <LazyGraphCanvas spec={spec} run={run} renderStepDetail={stepDetail} />
          </Suspense>
        </div>
      </div>
    </div>
  );
}
