import { useLayoutEffect, type ReactNode } from "react";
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
  /** Keep the last row in view as rows are added (a log that follows its run). */
  followEnd?: boolean;
  /** Make the scroll box itself a focusable, named region (rows with nothing to focus: a log). */
  box?: { label: string; role?: string; testId?: string };
  /**
   * The box is as high as its rows, up to this (a CSS length), and scrolls past
   * it: for a list inside content that is not bounded itself. Without it the
   * box takes the height its parent gives.
   */
  maxHeight?: string;
}

/**
 * A list of rows of different heights that draws only those in its scroll box
 * (and a few beyond); each item says its place in the whole list. The box takes
 * the height it is given (its parent must bound it), or with `maxHeight` the
 * height of its rows up to that.
 */
export function VirtualList({ label, count, rowKey, renderItem, estimate, itemClassName, className, testId, followEnd = false, box, maxHeight }: VirtualListProps) {
  const rows = useVirtualRows({ count, estimate, rowKey, focusSelector: rovingRowSelector });
  const { scrollToIndex } = rows;
  useLayoutEffect(() => {
    if (followEnd && count > 0) scrollToIndex(count - 1, "end");
  }, [followEnd, count, scrollToIndex]);
  return (
    <div
      ref={rows.scrollRef}
      data-virtual-scroll
      tabIndex={box ? 0 : undefined}
      role={box?.role}
      aria-label={box?.label}
      data-testid={box?.testId}
      className={cx("min-h-0 overflow-auto", maxHeight === undefined ? "flex-1" : "flex-none", className)}
      style={maxHeight === undefined ? undefined : { maxHeight }}
    >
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
