import { Bot } from "lucide-react";
import { useNavigation } from "../views/navigation";
import { HeaderSlot } from "./HeaderSlot";
import { deputyWaitingAriaLabel } from "./header-labels";

/** Opens Deputy while escalations wait for the operator; nothing when none waits. */
export function DeputyWaitingButton({ count }: { count: number }) {
  const { navigate } = useNavigation();
  if (count <= 0) return null;
  return (
    <HeaderSlot>
      <button
        type="button"
        aria-label={deputyWaitingAriaLabel(count)}
        title="Open Deputy to answer"
        onClick={() => navigate("deputy")}
        className="inline-flex items-center gap-1 text-yellow transition-colors hover:text-text"
      >
        <Bot size={12} aria-hidden />
        Deputy: {count} waiting
      </button>
    </HeaderSlot>
  );
}
