import { ContextFilter } from "../contexts/ContextFilter";
import { useContextSelection } from "../contexts/hooks";
import { HeaderSlot } from "../shell-ui/HeaderSlot";
import type { ViewEntry, ViewId } from "../views/types";

/** Whether the shell's header shows the filter: not for a view that shows its own. */
export function headerShowsContextFilter(views: readonly ViewEntry[], activeViewId: ViewId): boolean {
  return !views.find((v) => v.id === activeViewId)?.contextFilterInView;
}

/** The context filter in a header slot of its own; no slot at all with a single context. */
export function HeaderContextFilter({ shown = true }: { shown?: boolean }) {
  const { multiContext } = useContextSelection();
  if (!multiContext || !shown) return null;
  return (
    <HeaderSlot>
      <ContextFilter />
    </HeaderSlot>
  );
}
