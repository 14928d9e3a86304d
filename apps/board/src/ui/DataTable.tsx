import type { ReactNode } from "react";
import { ArrowUpDown, ChevronDown, ChevronUp } from "lucide-react";
import { useRovingFocus } from "./roving-focus";
import { Truncate } from "./Truncate";
import { cx } from "./cx";

export interface DataTableProps {
  children?: ReactNode;
  className?: string;
  multiSelectable?: boolean;
}

/** A table whose focusable body rows are walked with the arrow keys. */
export function DataTable({ children, className, multiSelectable = false }: DataTableProps) {
  const { ref, onKeyDown } = useRovingFocus<HTMLTableElement>();
  return (
    <table
      ref={ref}
      onKeyDown={onKeyDown}
      role={multiSelectable ? "grid" : undefined}
      aria-multiselectable={multiSelectable ? true : undefined}
      className={cx(
        "w-full border-collapse [&_tbody_tr:not([aria-selected='true']):hover]:bg-surface2",
        className,
      )}
    >
      {children}
    </table>
  );
}

const cellPad = "px-3 py-1.5 font-mono";

/**
 * For the identifying column's header and cells: a list narrowed by a panel
 * beside it scrolls sideways to reach every column, and this one stays at the
 * left edge on the row's own background. A second pinned column gives its
 * left offset (the first's fixed width) in `className`.
 */
export const pinnedColumn =
  "sticky left-0 z-[1] bg-bg [tr:not([aria-selected='true']):hover>&]:bg-surface2 [tr[aria-selected='true']>&]:bg-bg-active";

// How wide a line of text grows in a cell before it is cut (`CellLine`): in the
// pinned column a bounded share of the list's pane, so the columns after it are
// seen beside it; in any other column half the pane, so no value, however
// long, pushes the rest of the row out of reach. The pane is the split's
// (a container), the page's without one.
const pinnedLineWidth = "max-w-[max(9rem,min(22rem,40cqw))]";
const cellLineWidth = "max-w-[min(24rem,50cqw)]";

export interface CellLineProps {
  /** The line's text: a name, a title, an id of any length or script. */
  text: string;
  /** The hover text when it says more than the line; the line by default. */
  whole?: string;
  /** The cell is in the pinned (identifying) column. */
  pinned?: boolean;
  /** Before the text, kept whole (a disclosure button, an indent). */
  before?: ReactNode;
  /** After the text, kept whole (a badge). */
  after?: ReactNode;
  /** Classes of the text (its colour, weight). */
  className?: string;
}

/** One line of a cell: its text cut with an ellipsis at the cell's bound, whole on hover and in copy. */
export function CellLine({ text, whole, pinned = false, before, after, className }: CellLineProps) {
  return (
    <span className={cx("flex items-center gap-1.5", pinned ? pinnedLineWidth : cellLineWidth)}>
      {before !== undefined && <span className="flex shrink-0 items-center gap-1.5">{before}</span>}
      <Truncate text={text} whole={whole} className={className} />
      {after !== undefined && <span className="flex shrink-0 items-center gap-1.5">{after}</span>}
    </span>
  );
}

export interface HeaderCellProps {
  numeric?: boolean;
  className?: string;
  children?: ReactNode;
}

export function HeaderCell({ numeric = false, className, children }: HeaderCellProps) {
  return (
    <th className={cx(cellPad, "font-normal text-text-muted", numeric ? "text-right" : "text-left", className)}>
      {children}
    </th>
  );
}

export interface SortHeaderProps {
  active: boolean;
  direction: "asc" | "desc";
  onToggle: () => void;
  numeric?: boolean;
  className?: string;
  children?: ReactNode;
}

export function SortHeader({ active, direction, onToggle, numeric = false, className, children }: SortHeaderProps) {
  const sort = active ? (direction === "asc" ? "ascending" : "descending") : "none";
  const Icon = active ? (direction === "asc" ? ChevronUp : ChevronDown) : ArrowUpDown;
  return (
    <th
      aria-sort={sort}
      className={cx(cellPad, "font-normal", active ? "text-text" : "text-text-muted", className)}
    >
      <button
        type="button"
        onClick={onToggle}
        className={cx("inline-flex w-full items-center gap-1", numeric ? "justify-end" : "justify-start")}
      >
        {children}
        <Icon size={12} className={active ? undefined : "text-text-muted"} aria-hidden />
      </button>
    </th>
  );
}

export interface CellProps {
  numeric?: boolean;
  title?: string;
  className?: string;
  children?: ReactNode;
}

export function Cell({ numeric = false, title, className, children }: CellProps) {
  return (
    <td title={title} className={cx(cellPad, "text-text-muted", numeric && "text-right tabular-nums", className)}>
      {children}
    </td>
  );
}
