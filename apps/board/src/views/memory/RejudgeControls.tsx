import { Gavel, ScanLine } from "lucide-react";
import { memoryRejudge, rejudgeSummary, type RejudgeReport } from "../../services/memory/client";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { toast, toastError } from "../../ui/toast-store";
import { useActions, type Action, type ActionTargets } from "../../utils/actions";
import { runIn } from "./reads";

/** The judge's runs, one at a time per context; held by the view, so the controls coming back find one still out. */
export function useRejudge(onRejudged: () => unknown): ActionTargets<{ dryRun: boolean; contextId: string | null }, RejudgeReport> {
  return useActions(({ dryRun, contextId }: { dryRun: boolean; contextId: string | null }) => memoryRejudge({ dryRun }, runIn(contextId)), {
    onSuccess: (report, { dryRun }) => {
      const summary = rejudgeSummary(report);
      toast(summary.kind, summary.message);
      if (!dryRun) return onRejudged();
    },
    onFailure: toastError,
  });
}

export function RejudgeControls({ contextId, action }: { contextId: string | null; action: Action<{ dryRun: boolean; contextId: string | null }, RejudgeReport> }) {
  const running = (dryRun: boolean) => action.runningWith({ dryRun, contextId });
  return (
    <>
      <Button size="sm" icon={ScanLine} busy={running(true)} disabled={action.busy} onClick={() => void action.run({ dryRun: true, contextId })}>
        Preview
      </Button>
      <ConfirmButton label="Re-run judge" icon={Gavel} busy={running(false)} disabled={action.busy} onConfirm={() => void action.run({ dryRun: false, contextId })} />
    </>
  );
}
