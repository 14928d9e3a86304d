import { Bot } from "lucide-react";
import { useNavigation } from "../views/navigation";
import { HeaderSlot } from "./HeaderSlot";
import { bellReadFailed, deputyWaitingAriaLabel } from "./header-labels";

/**
 * Opens Deputy while escalations wait for the operator; nothing when none waits.
 * After a failed read of the unread list the count is the last good one, and says so.
 */
export function DeputyWaitingButton({ count, readError = null }: { count: number; readError?: string | null }) {
  const { navigate } = useNavigation();
  if (count <= 0) return null;
  const failed = readError === null ? null : bellReadFailed(readError);
  return (
    <HeaderSlot>
      <button
        type="button"
        aria-label={failed === null ? deputyWaitingAriaLabel(count) : `${deputyWaitingAriaLabel(count)}, ${failed}`}
        title={failed === null ? "Open Deputy to answer" : `Open Deputy to answer. The count is the last good one: ${failed}`}
        onClick={() => navigate("deputy")}
        className="inline-flex items-center gap-1 text-yellow transition-colors hover:text-text"
      >
        <Bot size={12} aria-hidden />
        Deputy: {count} waiting
        {failed !== null && <span className="text-text-dim">· not refreshed</span>}
      </button>
    </HeaderSlot>
  );
}
