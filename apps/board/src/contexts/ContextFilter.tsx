import { useId } from "react";
import { ChevronDown } from "lucide-react";
import { Select } from "../ui/Select";
import { useContextSelection } from "./hooks";
import { contextOptions } from "./names";
import { selectionOfText, selectionText } from "./directory";

/** The "Context" select: all contexts or one; absent with a single context. */
export function ContextFilter() {
  const { entries, names, multiContext, selection, setSelection } = useContextSelection();
  const id = useId();
  if (!multiContext) return null;
  return (
    <div className="flex items-center gap-2">
      <label htmlFor={id} className="text-text-muted">
        Context
      </label>
      <span className="relative inline-flex items-center">
        {/* The platform's own select look does not follow the theme; the chevron replaces its arrow. */}
        <Select
          id={id}
          className="appearance-none py-0.5 pr-6 pl-2 text-xs"
          value={selectionText(selection)}
          onChange={(event) => setSelection(selectionOfText(event.target.value))}
        >
          <option value={selectionText({ kind: "all" })}>All contexts</option>
          {contextOptions(entries, names).map((option) => (
            <option key={option.contextId} value={selectionText({ kind: "one", contextId: option.contextId })}>
              {option.label}
            </option>
          ))}
        </Select>
        <ChevronDown size={12} aria-hidden className="pointer-events-none absolute right-1.5 text-text-muted" />
      </span>
    </div>
  );
}
