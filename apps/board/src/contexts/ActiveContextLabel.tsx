import { Badge } from "../ui/Badge";
import { ContextLabel } from "./ContextLabel";
import { useContextSelection } from "./hooks";

/** What the header's selection reads from; nothing when there is only one context. */
export function ActiveContextLabel() {
  const { multiContext, selectedContextId } = useContextSelection();
  if (!multiContext) return null;
  if (selectedContextId === null) return <Badge tone="dim">All contexts</Badge>;
  return <ContextLabel contextId={selectedContextId} />;
}
