import { Fragment, useRef, type ReactNode } from "react";
import { cx } from "./cx";
import { rowIndexAttribute, useVirtualRows } from "./virtual-rows";

/** What each drawn body row puts on its `<tr>`: its place among all rows. */
export interface TableRowPlace {
  ref: (element: HTMLTableRowElement | null) => void;
  "aria-rowindex": number;
  "data-row-index": number;
  "data-row-key": string;
}

export interface VirtualTableProps {
  /** The table's accessible name. */
  label: string;
  count: number;
  rowKey: (index: number) => string;
  /** The header row's cells. */
  header: ReactNode;
  /** The body row at `index`: a `<tr tabIndex={0}>` spreading `place` (which measures it). */
  renderRow?: (index: number, place: TableRowPlace) => ReactNode;
  /**
   * Instead of `renderRow`: the rows at `index` (a row and the notes under it),
   * drawn in a body of their own that is measured whole. The table then does
   * not count its rows for assistive technology, as their number varies.
   */
  renderGroup?: (index: number) => ReactNode;
  /** A row's height before it is measured, in pixels (the kit's cells give 33). */
  rowHeight?: number;
  multiSelectable?: boolean;
  className?: string;
  /** Make the scroll box itself a focusable, named region (rows with nothing to focus), so the keyboard can scroll it. */
  box?: { label: string };
  /**
   * The box is as high as its rows, up to this (a CSS length), and scrolls past
   * it: for a table inside content that is not bounded itself (a panel's body).
   * Without it the box takes the height its parent gives.
   */
  maxHeight?: string;
}

const bodyRow = "tbody tr[tabindex='0']";

/**
 * A table that draws only the body rows in its scroll box (and a few beyond),
 * while `aria-rowcount` and each row's `aria-rowindex` give the whole list.
 * The box takes the height it is given (its parent must bound it), or with
 * `maxHeight` the height of its rows up to that.
 */
export function VirtualTable({ label, count, rowKey, header, renderRow, renderGroup, rowHeight = 33, multiSelectable = false, className, box, maxHeight }: VirtualTableProps) {
  const rows = useVirtualRows({ count, estimate: rowHeight, rowKey, focusSelector: bodyRow });
  // A row keeps its place object while its index and key stay, so a memoised
  // row is not drawn again when the table is (a clock tick, a read landing).
  const places = useRef(new Map<string, TableRowPlace>());
  const placeOf = (index: number, key: string): TableRowPlace => {
    const kept = places.current.get(key);
    if (kept?.["data-row-index"] === index && kept.ref === rows.measure) return kept;
    const place = { ref: rows.measure, "aria-rowindex": index + 2, [rowIndexAttribute]: index, "data-row-key": key } as TableRowPlace;
    places.current.set(key, place);
    return place;
  };
  if (places.current.size > rows.items.length * 4) places.current = new Map();
  // The drawn rows sit between two spacers inside a box as high as all rows.
  return (
    <div
      ref={rows.scrollRef}
      data-virtual-scroll
      tabIndex={box ? 0 : undefined}
      role={box ? "region" : undefined}
      aria-label={box?.label}
      // A bounded box ends with room for a sideways scroll bar, which lies over its last row's foot otherwise.
      // A box its parent sizes is contained: a live cell's new text then lays out
      // and paints the table alone, not the page around it, each second.
      className={cx("min-h-0 overflow-auto", maxHeight === undefined ? "flex-1 [contain:strict]" : "flex-none pb-5")}
      style={maxHeight === undefined ? undefined : { maxHeight }}
    >
      {/* As high as all rows, and the header over them. */}
      <div style={{ minHeight: rows.total }}>
      <table
        aria-label={label}
        aria-rowcount={renderGroup ? undefined : count + 1}
        role={multiSelectable ? "grid" : undefined}
        aria-multiselectable={multiSelectable ? true : undefined}
        onKeyDown={rows.onKeyDown}
        className={cx(
          "w-full border-collapse [&_tbody_tr:not([aria-selected='true']):hover]:bg-surface2",
          className,
        )}
      >
        <thead className="sticky top-0 z-10 bg-bg">
          <tr aria-rowindex={renderGroup ? undefined : 1}>{header}</tr>
        </thead>
        {renderGroup ? (
          <>
            {rows.before > 0 && <Spacer height={rows.before} />}
            {rows.items.map((item) => (
              <tbody key={item.key} ref={rows.measure} {...{ [rowIndexAttribute]: item.index }} data-row-key={String(item.key)}>
                {renderGroup(item.index)}
              </tbody>
            ))}
            {rows.after > 0 && <Spacer height={rows.after} />}
          </>
        ) : (
        <tbody>
          {rows.before > 0 && <SpacerRow height={rows.before} />}
          {rows.items.map((item) => (
            <Fragment key={item.key}>
              {renderRow?.(item.index, placeOf(item.index, String(item.key)))}
            </Fragment>
          ))}
          {rows.after > 0 && <SpacerRow height={rows.after} />}
        </tbody>
        )}
      </table>
      </div>
    </div>
  );
}

/** The undrawn rows' height, above or below the drawn ones. */
function SpacerRow({ height }: { height: number }) {
  return (
    <tr aria-hidden="true">
      <td style={{ height, padding: 0 }} />
    </tr>
  );
}

function Spacer({ height }: { height: number }) {
  return (
    <tbody aria-hidden="true">
      <SpacerRow height={height} />
    </tbody>
  );
}
