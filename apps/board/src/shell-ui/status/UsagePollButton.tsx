import { RefreshCw } from "lucide-react";
import { failWith, ok, type Result } from "../../bridge/result";
import { usagePoll } from "../../services/usage/client";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { Button } from "../../ui/Button";
import { useAction } from "../../utils/actions";

/** Polls every provider now, says how it went, and refreshes the status when something new was read. */
export function UsagePollButton({ refresh }: { refresh: () => Promise<void> }) {
  // Busy until the status read it asks for lands.
  const poll = useAction(
    async (): Promise<Result<string>> => {
      const answer = await usagePoll();
      if (!answer.ok) return answer;
      const snapshots = answer.value;
      if (snapshots.length === 0) return failWith("usage poll ran with no providers enabled");
      const failed = snapshots.filter((s) => !s.ok);
      if (failed.length > 0) toastError(`usage poll failed for ${failed.map((s) => `${s.provider}: ${s.error || "unknown error"}`).join("; ")}`);
      else toastSuccess(`usage polled, ${snapshots.length} ${snapshots.length === 1 ? "provider" : "providers"} refreshed`);
      return ok("polled");
    },
    { onSuccess: () => refresh(), onFailure: toastError },
  );
  const busy = poll.busy;
  return (
    <Button variant="accent" tone="green" icon={RefreshCw} busy={busy} disabled={busy} onClick={() => void poll.run()}>
      Poll now
    </Button>
  );
}
