import { useId } from "react";
import { Select } from "../ui/Select";
import { useContextSelection } from "./hooks";
import { contextOptions } from "./names";

/** The "Context" select: all contexts or one; absent with a single context. */
export function ContextFilter() {
  const { entries, names, multiContext, selectedContextId, setSelection } = useContextSelection();
  const id = useId();
  if (!multiContext) return null;
  return (
    <div className="flex items-center gap-2">
      <label htmlFor={id} className="text-text-dim">
        Context
      </label>
      <Select
        id={id}
        className="px-1.5 py-0.5"
        value={selectedContextId ?? ""}
        onChange={(event) => {
          const value = event.target.value;
          setSelection(value === "" ? { kind: "all" } : { kind: "one", contextId: value });
        }}
      >
        <option value="">All contexts</option>
        {contextOptions(entries, names).map((option) => (
          <option key={option.contextId} value={option.contextId}>
            {option.label}
          </option>
        ))}
      </Select>
    </div>
  );
}
