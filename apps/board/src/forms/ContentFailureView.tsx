// The report box for content the board cannot show: what it expected, why, and what it got.
import { CopyButton } from "../ui/CopyButton";
import { failureReportText, type ContentFailureReport } from "./content-failure";

export function ContentFailureView({ failure }: { failure: ContentFailureReport }) {
  return (
    <div role="status" className="flex flex-col gap-2 rounded border border-yellow p-2 text-xs text-text">
      <div className="flex items-start justify-between gap-2">
        <p className="font-semibold text-yellow">{failure.message}</p>
        <CopyButton text={failureReportText(failure)} label="failure report" />
      </div>
      <div>
        <div className="text-text-muted">Expected</div>
        <pre className="whitespace-pre-wrap font-mono">{failure.expected}</pre>
      </div>
      {failure.causes.length > 0 && (
        <ul className="list-disc pl-4">
          {failure.causes.map((cause, i) => (
            <li key={i}>{cause}</li>
          ))}
        </ul>
      )}
      <div>
        <div className="text-text-muted">Received</div>
        <pre className="whitespace-pre-wrap break-all font-mono">{failure.received.text}</pre>
        {failure.received.elided > 0 && (
          <p className="text-text-muted">{failure.received.elided} characters dropped from the middle.</p>
        )}
      </div>
    </div>
  );
}
