import { RefreshCw } from "lucide-react";
import { ok } from "../../bridge/result";
import { usagePoll } from "../../services/usage/client";
import { useUsageStatus } from "../../services/usage/status";
import { Button } from "../../ui/Button";
import { toast } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { pollSummary } from "./model";

/** "Poll now": polls every provider, toasts the outcome and reads the usage status again. */
export function UsagePollButton() {
  const { refresh } = useUsageStatus();
  // Busy until the status read it asks for lands.
  const poll = useAction(async () => ok(pollSummary(await usagePoll())), {
    onSuccess: (summary) => {
      toast(summary.toast.kind, summary.toast.message);
      if (summary.refresh) return refresh();
    },
  });
  const busy = poll.busy;
  return (
    <Button icon={RefreshCw} tone="green" className="shrink-0 whitespace-nowrap" busy={busy} disabled={busy} onClick={() => void poll.run()}>
      Poll now
    </Button>
  );
}
