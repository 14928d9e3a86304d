import { Badge } from "../ui/Badge";
import { useContextSelection } from "./hooks";
import { contextName } from "./names";
import type { ContextId } from "./types";

/** The name of a row's context; nothing when there is only one context. */
export function ContextLabel({ contextId }: { contextId: ContextId }) {
  const { multiContext, names } = useContextSelection();
  if (!multiContext) return null;
  return <Badge tone="dim">{contextName(contextId, names)}</Badge>;
}
