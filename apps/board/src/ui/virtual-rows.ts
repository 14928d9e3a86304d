import { useCallback, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { isTextEntry, rovingTarget } from "./roving-focus";

/** Rows drawn beyond each edge of the scroll box, so a short scroll or a key press meets drawn rows. */
export const overscanRows = 8;

/** What a drawn row carries: its place among all rows, for assistive technology and the key handler. */
export interface RowPlace {
  index: number;
  key: string;
}

/** The attribute the key handler finds rows by. */
export const rowIndexAttribute = "data-row-index";

/**
 * The index a navigation key moves to among `count` rows from `current` (null
 * when no row has the focus); `page` rows for Page Up and Page Down; null when
 * the key moves nothing.
 */
export function rowKeyTarget(key: string, current: number | null, count: number, page: number): number | null {
  if (count === 0) return null;
  const from = Math.max(current ?? -1, 0);
  if (key === "PageDown") return Math.min(from + page, count - 1);
  if (key === "PageUp") return Math.max(from - page, 0);
  return rovingTarget(key, current, count);
}

/**
 * How many rows Page Down (or Page Up, `up`) moves from `current`: a box
 * `box` pixels high that starts (or ends) with the current row holds it and
 * the rows moved past, by their measured (or estimated) places; at least one.
 */
export function pageRows(places: readonly { start: number; end: number }[], current: number | null, box: number, up: boolean): number {
  const from = places[Math.max(current ?? 0, 0)];
  if (!from || box <= 0) return 1;
  let rows = 0;
  if (up) {
    for (let i = Math.max(current ?? 0, 0) - 1; i >= 0 && from.end - places[i]!.start <= box; i -= 1) rows += 1;
  } else {
    for (let i = Math.max(current ?? 0, 0) + 1; i < places.length && places[i]!.end - from.start <= box; i += 1) rows += 1;
  }
  return Math.max(1, rows);
}

export interface VirtualRowsOptions {
  count: number;
  /** A row's height before it is measured, in pixels. */
  estimate: number;
  rowKey: (index: number) => string;
  /** Among a drawn row's elements, the one that takes the focus; the row itself when it matches. */
  focusSelector: string;
}

/**
 * The rows of a long list that are on screen, and the arrow keys, Home, End,
 * Page Up and Page Down moving the focus among all rows, drawn or not: the
 * target row is scrolled to and focused once it is drawn. Rows are measured
 * as they are drawn, so `estimate` only places the rows not yet seen.
 */
export function useVirtualRows({ count, estimate, rowKey, focusSelector }: VirtualRowsOptions) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimate,
    getItemKey: rowKey,
    // Rows are measured by the index they carry; without it every row keeps the estimate.
    indexAttribute: rowIndexAttribute,
    overscan: overscanRows,
    useFlushSync: false,
  });
  const pendingFocus = useRef<number | null>(null);

  const focusable = useCallback(
    (index: number): HTMLElement | null => {
      const row = scrollRef.current?.querySelector<HTMLElement>(`[${rowIndexAttribute}="${index}"]`);
      if (!row) return null;
      return row.matches(focusSelector) ? row : row.querySelector<HTMLElement>(focusSelector);
    },
    [focusSelector],
  );

  // A row asked for by a key is focused on the first render that draws it.
  useLayoutEffect(() => {
    const index = pendingFocus.current;
    if (index === null) return;
    const target = focusable(index);
    if (target) {
      pendingFocus.current = null;
      target.focus({ preventScroll: true });
    }
  });

  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      // A field inside a row keeps its keys; a row's own control (a check box) moves among rows.
      const own = event.target instanceof HTMLElement && event.target.matches(focusSelector);
      if ((isTextEntry(event.target) && !own) || event.altKey || event.ctrlKey || event.metaKey) return;
      const row = (event.target as HTMLElement).closest?.(`[${rowIndexAttribute}]`);
      const current = row ? Number(row.getAttribute(rowIndexAttribute)) : null;
      const box = scrollRef.current?.clientHeight ?? 0;
      const next = rowKeyTarget(event.key, current, count, pageRows(virtualizer.measurementsCache, current, box, event.key === "PageUp"));
      if (next === null) return;
      event.preventDefault();
      const drawn = focusable(next);
      virtualizer.scrollToIndex(next, { align: "auto" });
      if (drawn) drawn.focus({ preventScroll: true });
      else pendingFocus.current = next;
    },
    [count, focusSelector, focusable, virtualizer],
  );

  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const before = items[0]?.start ?? 0;
  const after = items.length > 0 ? total - (items.at(-1)?.end ?? 0) : 0;
  return {
    scrollRef,
    onKeyDown,
    items,
    before,
    after,
    total,
    /** Put on each drawn row (with its index attribute): it is measured once drawn and when it resizes. */
    measure: virtualizer.measureElement,
    scrollToIndex: useCallback((index: number, align: "auto" | "end" = "auto") => virtualizer.scrollToIndex(index, { align }), [virtualizer]),
  };
}
