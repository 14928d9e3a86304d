// A worker step the daemon parked after it failed the same way again and again.
import { sequenceRetry } from "../../services/sequence/client";
import { Button } from "../../ui/Button";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";

export interface RepeatedFailurePanelProps {
  runId: string;
  stepName: string;
  body: string;
  /** The run's read it asks for: the button stays busy until it lands. */
  onRetried: () => unknown;
}

export function RepeatedFailurePanel({ runId, stepName, body, onRetried }: RepeatedFailurePanelProps) {
  const retry = useAction(() => sequenceRetry(runId, true), {
    onSuccess: () => {
      toastSuccess("Step re-armed: the daemon re-dispatches it");
      return onRetried();
    },
    onFailure: toastError,
  });
  return (
    <section aria-label="Repeated failure" className="flex flex-col gap-2 rounded border border-red/60 p-3">
      <h3 className="font-semibold text-text">Step ‘{stepName}’ keeps failing the same way</h3>
      <p className="text-yellow">paused until you retry or cancel</p>
      {body !== "" && <pre className="whitespace-pre-wrap font-mono text-xs text-text-muted">{body}</pre>}
      <div>
        <Button size="sm" tone="red" busy={retry.busy} disabled={retry.busy} onClick={() => void retry.run()}>
          Retry (force)
        </Button>
      </div>
      <p className="text-xs text-text-muted">Re-arming dispatches the step again unchanged, so fix the cause first. To give up, use Cancel run above.</p>
    </section>
  );
}
