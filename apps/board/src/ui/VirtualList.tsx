import type { ReactNode } from "react";
import { rovingRowSelector } from "./roving-focus";
import { cx } from "./cx";
import { rowIndexAttribute, useVirtualRows } from "./virtual-rows";

export interface VirtualListProps {
  /** The list's accessible name. */
  label: string;
  count: number;
  rowKey: (index: number) => string;
  /** The content of the list item at `index`; its focusable control carries `data-roving-row`. */
  renderItem: (index: number) => ReactNode;
  /** A row's height before it is measured, in pixels. */
  estimate: number;
  /** Classes of each item (its border, its padding). */
  itemClassName?: string;
  className?: string;
  testId?: string;
}

/**
 * A list of rows of different heights that draws only those in its scroll box
 * (and a few beyond); each item says its place in the whole list. The box takes
 * the height it is given: its parent must bound it.
 */
export function VirtualList({ label, count, rowKey, renderItem, estimate, itemClassName, className, testId }: VirtualListProps) {
  const rows = useVirtualRows({ count, estimate, rowKey, focusSelector: rovingRowSelector, });
  return (
    <div ref={rows.scrollRef} data-virtual-scroll className={cx("min-h-0 flex-1 overflow-auto", className)}>
      <ul
        aria-label={label}
        data-testid={testId}
        onKeyDown={rows.onKeyDown}
        style={{ height: rows.total, paddingTop: rows.before, boxSizing: "border-box" }}
      >
        {rows.items.map((item) => (
          <li
            key={item.key}
            ref={rows.measure}
            {...{ [rowIndexAttribute]: item.index }}
            data-row-key={String(item.key)}
            aria-setsize={count}
            aria-posinset={item.index + 1}
            className={itemClassName}
          >
            {renderItem(item.index)}
          </li>
        ))}
      </ul>
    </div>
  );
}
