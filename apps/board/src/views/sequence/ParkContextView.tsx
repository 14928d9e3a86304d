// What a parked step waits on, and an acceptance result, under a timeline row.
import { evidenceSummary, parkSummaryLine, type AcceptanceEvidence, type ParkContext } from "../../forms/park-context";
import { ReviewFindings } from "../../forms/ReviewFindings";
import { evidenceOpenAtFirst, evidenceStateClass } from "./step-model";

export function AcceptanceEvidenceView({ evidence }: { evidence: AcceptanceEvidence }) {
  return (
    <div className="flex flex-col gap-0.5">
      <div>
        acceptance: <span className={evidenceStateClass(evidence.state)}>{evidenceSummary(evidence)}</span>
      </div>
      <details open={evidenceOpenAtFirst(evidence.state)}>
        <summary className="cursor-pointer">evidence</summary>
        <pre className="whitespace-pre-wrap text-text-muted">{evidence.evidence}</pre>
      </details>
    </div>
  );
}

export function ParkContextView({ context }: { context: ParkContext | null }) {
  return (
    <div className="flex flex-col gap-1">
      <div>
        waiting on: <span className="text-text">{parkSummaryLine(context)}</span>
      </div>
      {context !== null && context.facts.length > 0 && (
        <dl className="flex flex-wrap gap-x-4">
          {context.facts.map((f) => (
            <div key={f.label} className="flex gap-1">
              <dt>{f.label}</dt>
              <dd className="text-text">{f.value}</dd>
            </div>
          ))}
        </dl>
      )}
      {context?.body != null && <ReviewFindings body={context.body} />}
      {context?.evidence != null && <AcceptanceEvidenceView evidence={context.evidence} />}
    </div>
  );
}
