import { acceptanceEvidenceOf, type ParkContext } from "../../forms/park-context";
import type { StepRun } from "../../services/sequence/records";
import { Cell, HeaderCell } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { AcceptanceEvidenceView, ParkContextView } from "./ParkContextView";
import { ackedByText, outputWarning, stepKindClass, stepStatusClass } from "./step-model";

export interface StepRunsTableProps {
  steps: readonly StepRun[];
  formatTime: (value: unknown) => string;
  onOpenJob: (jobId: string) => void;
  /** The awaiting step run the run is parked on, with what it waits on. */
  parkContext?: { stepId: string; context: ParkContext | null } | null;
  /** The highest the table's box grows before it scrolls (a CSS length; default 60% of the window's height). */
  maxHeight?: string;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

const stepKey = (step: StepRun, index: number): string => (step.unreadable === true ? `unreadable:${index}` : step.id);

/** A run's step runs; a long run draws only those in the table's box, each with its notes. */
export function StepRunsTable({ steps, formatTime, onOpenJob, parkContext = null, maxHeight = "60vh" }: StepRunsTableProps) {
  return (
    <div className="flex min-h-0 flex-col">
      <VirtualTable
        maxHeight={maxHeight}
        label="Step runs"
        // Its rows hold nothing to focus: the box itself takes the keyboard's scrolling.
        box={{ label: "Step runs" }}
        className="text-xs"
        count={steps.length}
        rowKey={(i) => stepKey(steps[i]!, i)}
        header={
          <>
            <HeaderCell>Step</HeaderCell>
            <HeaderCell numeric>Attempt</HeaderCell>
            <HeaderCell>Kind</HeaderCell>
            <HeaderCell>Status</HeaderCell>
            <HeaderCell numeric>Finished</HeaderCell>
          </>
        }
        renderGroup={(index) => {
          const step = steps[index]!;
          if (step.unreadable === true)
            return (
              <tr key={`unreadable:${index}`} className="border-t border-border">
                <td colSpan={5} className="px-3 py-1.5 font-mono text-yellow">
                  unreadable step run: the program printed it without its id, step name or status
                </td>
              </tr>
            );
          const acked = ackedByText(step.ackedBy);
          const error = typeof step.error === "object" && step.error !== null ? (step.error as { kind?: unknown; message?: unknown }) : null;
          const warning = outputWarning(step.output);
          const job = text(step.dispatchJobId);
          const parked = parkContext !== null && parkContext.stepId === step.id;
          const evidence = acceptanceEvidenceOf(step.output);
          const extra = acked !== null || parked || error !== null || warning !== null || evidence !== null || job !== null;
          const finished = text(step.finishedAt);
          return [
            <tr key={step.id} className="border-t border-border">
              <Cell className="font-semibold text-text">{step.stepName}</Cell>
              <Cell numeric>{typeof step.attempt === "number" ? step.attempt : 1}</Cell>
              <Cell className={stepKindClass(step.kind)}>{text(step.kind) ?? ""}</Cell>
              <Cell className={stepStatusClass(step.status)}>{step.status}</Cell>
              <Cell numeric>{finished === null ? "—" : formatTime(finished)}</Cell>
            </tr>,
            extra && (
              <tr key={`${step.id}:more`}>
                <td colSpan={5} className="px-3 pb-1.5 font-mono text-text-muted">
                  {acked !== null && <div>acked by {acked}</div>}
                  {parked && <ParkContextView context={parkContext.context} />}
                  {error !== null && (
                    <div className="text-red">
                      [{String(error.kind ?? "")}] {String(error.message ?? "")}
                    </div>
                  )}
                  {warning !== null && <div className="text-yellow">{warning}</div>}
                  {evidence !== null && <AcceptanceEvidenceView evidence={evidence} />}
                  {job !== null && (
                    <div>
                      <span title={job}>dispatch job {job.slice(0, 8)}</span>{" "}
                      <button type="button" className="text-accent underline" onClick={() => onOpenJob(job)}>
                        Open in Dispatch
                      </button>
                    </div>
                  )}
                </td>
              </tr>
            ),
          ];
        }}
      />
    </div>
  );
}
