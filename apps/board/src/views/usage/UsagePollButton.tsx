import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { usagePoll } from "../../services/usage/client";
import { useUsageStatus } from "../../services/usage/status";
import { Button } from "../../ui/Button";
import { toast } from "../../ui/toast-store";
import { pollSummary } from "./model";

/** "Poll now": polls every provider, toasts the outcome and reads the usage status again. */
export function UsagePollButton() {
  const { refresh } = useUsageStatus();
  const [busy, setBusy] = useState(false);
  const poll = async () => {
    setBusy(true);
    try {
      const summary = pollSummary(await usagePoll());
      toast(summary.toast.kind, summary.toast.message);
      if (summary.refresh) await refresh();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button icon={RefreshCw} tone="green" className="shrink-0 whitespace-nowrap" busy={busy} disabled={busy} onClick={() => void poll()}>
      Poll now
    </Button>
  );
}
