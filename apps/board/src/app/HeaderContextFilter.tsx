import { ContextFilter } from "../contexts/ContextFilter";
import { useContextSelection } from "../contexts/hooks";
import { HeaderSlot } from "../shell-ui/HeaderSlot";

/** The context filter in a header slot of its own; no slot at all with a single context. */
export function HeaderContextFilter() {
  const { multiContext } = useContextSelection();
  if (!multiContext) return null;
  return (
    <HeaderSlot>
      <ContextFilter />
    </HeaderSlot>
  );
}
