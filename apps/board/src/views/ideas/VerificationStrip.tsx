import { LoaderCircle } from "lucide-react";
import type { FinishedVerification, VerificationState } from "../../services/ideas/activity";
import { Button } from "../../ui/Button";
import type { Action } from "../../utils/actions";
import { labelOrRemoved } from "../../utils/format";
import { activeSummary, finishedLine } from "./model";

export interface VerificationStripProps {
  state: VerificationState;
  projectLabels: ReadonlyMap<string, string>;
  onOpen: (runId: string) => void;
  /** A finished run's retry or dismiss, one at a time per run. */
  actionOf: (run: FinishedVerification) => Action<VerificationVerb, unknown>;
}

export type VerificationVerb = "retry" | "dismiss";

/** The verification runs under the filters: those running, and those finished in the last day. */
export function VerificationStrip({ state, projectLabels, onOpen, actionOf }: VerificationStripProps) {
  if (state.active.length === 0 && state.finished.length === 0) return null;
  const scope = (projectId: string | null) => (projectId === null ? "global" : labelOrRemoved(projectId, projectLabels).label);
  return (
    <section aria-label="Verification runs" data-testid="verification-strip" className="flex flex-col gap-1 rounded border border-border px-2 py-1.5 font-sans">
      {state.active.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 text-yellow">
          <LoaderCircle size={12} className="animate-spin" aria-hidden />
          <span>{activeSummary(state)}</span>
          {state.active.map((run) => (
            <Button
              key={run.runId}
              size="xs"
              title={run.title ? `${run.title} · run ${run.runId}` : `Open run ${run.runId}`}
              onClick={() => onOpen(run.runId)}
            >
              {scope(run.projectId)}
              {run.ideaCount !== 0 ? ` · ${run.ideaCount}` : ""}
            </Button>
          ))}
        </div>
      )}
      {state.finished.map((run) => {
        const line = finishedLine(run);
        const action = actionOf(run);
        return (
          <div key={run.runId} className="flex flex-wrap items-center gap-1.5">
            <span className={line.error ? "text-red" : "text-text-muted"}>
              {line.text}
              {line.failed && <span className="text-red">{line.failed}</span>}
            </span>
            <Button size="xs" title={`Open run ${run.runId}`} onClick={() => onOpen(run.runId)}>
              {scope(run.projectId)}
            </Button>
            {run.status !== "succeeded" && (
              <Button size="xs" busy={action.runningWith("retry")} disabled={action.busy} onClick={() => void action.run("retry")}>
                Retry
              </Button>
            )}
            <Button size="xs" busy={action.runningWith("dismiss")} disabled={action.busy} onClick={() => void action.run("dismiss")}>
              Dismiss
            </Button>
          </div>
        );
      })}
    </section>
  );
}
