import { useLayoutEffect, useRef, type ReactNode } from "react";
import { rovingRowSelector } from "./roving-focus";
import { cx } from "./cx";
import { rowIndexAttribute, useVirtualRows } from "./virtual-rows";

// How near the end, in pixels, a box still counts as scrolled to its end.
const followSlackPx = 24;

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
  /**
   * Keep the last row in view as rows are added (a log that follows its run),
   * while the box is scrolled to its end: scrolled back, it stays where the
   * operator put it until scrolled to the end again.
   */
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
  const { scrollRef, scrollToIndex } = rows;
  // Whether the box was at its end when last scrolled; a list shown for the first time starts at its end.
  const atEnd = useRef(true);
  const shownEnd = useRef(false);
  useLayoutEffect(() => {
    if (!followEnd || count === 0 || (shownEnd.current && !atEnd.current)) return;
    shownEnd.current = true;
    scrollToIndex(count - 1, "end");
  }, [followEnd, count, scrollToIndex]);
  const onScroll = () => {
    const el = scrollRef.current;
    if (el) atEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= followSlackPx;
  };
  return (
    <div
      ref={scrollRef}
      onScroll={followEnd ? onScroll : undefined}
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
