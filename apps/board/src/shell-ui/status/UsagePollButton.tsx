import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { usagePoll } from "../../services/usage/client";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { Button } from "../../ui/Button";

/** Polls every provider now, says how it went, and refreshes the status when something new was read. */
export function UsagePollButton({ refresh }: { refresh: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const poll = async () => {
    setBusy(true);
    try {
      const answer = await usagePoll();
      if (!answer.ok) return void toastError(answer.error.message);
      const snapshots = answer.value;
      if (snapshots.length === 0) return void toastError("usage poll ran with no providers enabled");
      const failed = snapshots.filter((s) => !s.ok);
      if (failed.length > 0)
        toastError(`usage poll failed for ${failed.map((s) => `${s.provider}: ${s.error || "unknown error"}`).join("; ")}`);
      else
        toastSuccess(`usage polled, ${snapshots.length} ${snapshots.length === 1 ? "provider" : "providers"} refreshed`);
      await refresh();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button variant="accent" tone="green" icon={RefreshCw} busy={busy} disabled={busy} onClick={() => void poll()}>
      Poll now
    </Button>
  );
}
