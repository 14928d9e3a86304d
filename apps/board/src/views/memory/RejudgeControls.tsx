import { useState } from "react";
import { Gavel, ScanLine } from "lucide-react";
import { memoryRejudge, rejudgeSummary } from "../../services/memory/client";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { toast, toastError } from "../../ui/toast-store";
import { runIn } from "./reads";

export function RejudgeControls({ contextId, onRejudged }: { contextId: string | null; onRejudged: () => void }) {
  const [busy, setBusy] = useState<"preview" | "run" | null>(null);
  const rejudge = async (dryRun: boolean) => {
    setBusy(dryRun ? "preview" : "run");
    const result = await memoryRejudge({ dryRun }, runIn(contextId));
    setBusy(null);
    if (!result.ok) {
      toastError(result.error.message);
      return;
    }
    const summary = rejudgeSummary(result.value);
    toast(summary.kind, summary.message);
    if (!dryRun) onRejudged();
  };
  return (
    <>
      <Button size="sm" icon={ScanLine} busy={busy === "preview"} disabled={busy !== null} onClick={() => void rejudge(true)}>
        Preview
      </Button>
      <ConfirmButton label="Re-run judge" icon={Gavel} busy={busy === "run"} disabled={busy !== null} onConfirm={() => void rejudge(false)} />
    </>
  );
}
