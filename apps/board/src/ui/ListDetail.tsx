import { useLayoutEffect, useRef, type Key, type KeyboardEvent, type ReactNode } from "react";
import type { ReadState } from "../utils/reads";
import { PageHeader, PageTitle, pageClass } from "./Page";
import { ReadFailed, RefreshNote, UnreadableNote } from "./ReadNotes";
import { SkeletonTable } from "./Skeleton";
import { SplitPane } from "./SplitPane";

export interface ListDetailSplit {
  ratio: number;
  onRatioChange: (ratio: number) => void;
  minRatio: number;
}

export interface ListDetailProps<T, N = never> {
  testId: string;
  title: ReactNode;
  /** The header's buttons, at its right. */
  actions?: ReactNode;
  /** Beside the title: the live dot, the context label. */
  titleExtra?: ReactNode;
  /** Filters over the list, drawn in every read state. */
  filters?: ReactNode;
  /** Strips across the whole width, over the list and its panel (a stats strip). */
  wide?: ReactNode;
  read: ReadState<T, N>;
  /** What stands in for the list while the first read is out. */
  loading?: ReactNode;
  /** The text of a first read's failure (Retry beside it) and of a failed refresh's note. */
  failureText: (message: string) => string;
  /** The refresh note's own text; default: the failure text and "showing the last good read". */
  refreshText?: (message: string) => string;
  onRetry: () => void;
  /** "1 idea could not be read", or null. */
  unreadable?: (value: T) => string | null;
  /** The state a named failure draws in the list's place (with the last good value, if any). */
  named?: (named: N, message: string, last: T | null) => ReactNode;
  /** The list (and its own empty state) for a value. */
  children: (value: T) => ReactNode;
  /** The open detail panel or form; null for none. It stays mounted whatever the read does. */
  detail?: ReactNode;
  /** A new key is another row's detail: focus moves into it again. */
  detailKey?: Key;
  /** Escape pressed inside the view with a detail open. */
  onCloseDetail?: () => void;
  split: ListDetailSplit;
}

function rowFocusTarget(region: HTMLElement, key: string): HTMLElement | null {
  const row = region.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(key)}"]`);
  if (!row) return null;
  return row.matches("[tabindex='0'], button") ? row : row.querySelector<HTMLElement>("[data-roving-row], [tabindex='0'], button");
}

/**
 * A list view's frame: the page header with its actions, the filters, the
 * list with its read states (loading, the first failure with Retry, the note
 * of a failed refresh, the unreadable entries) and the detail panel beside
 * it. Opening a panel moves the focus into it; Escape closes it and the focus
 * returns to the row that opened it. The list and the panel keep their place
 * in the tree, so a read landing never remounts either.
 */
export function ListDetail<T, N = never>(props: ListDetailProps<T, N>) {
  const { read, detail = null, detailKey, onCloseDetail } = props;
  const listRegion = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // The row the focus was last in, which a closing panel gives the focus back to.
  const opener = useRef<{ element: HTMLElement; key: string | null } | null>(null);
  const open = detail !== null;
  // What the last render showed; a panel there from the first render was not opened by the operator.
  const shown = useRef<{ open: boolean; key: Key | undefined }>({ open, key: detailKey });

  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = { open, key: detailKey };
    if (open && (!before.open || before.key !== detailKey)) {
      const inside = panel.current;
      if (inside && !inside.contains(document.activeElement)) inside.focus({ preventScroll: true });
    } else if (!open && before.open) {
      const back = opener.current;
      const region = listRegion.current;
      const inPanelOrLost = document.activeElement === document.body || document.activeElement === null || !region?.contains(document.activeElement);
      if (back && region && inPanelOrLost) {
        const target = back.element.isConnected ? back.element : back.key !== null ? rowFocusTarget(region, back.key) : null;
        target?.focus({ preventScroll: false });
      }
    }
  }, [open, detailKey]);

  const noteFocus = (event: { target: EventTarget }) => {
    if (!(event.target instanceof HTMLElement)) return;
    const row = event.target.closest<HTMLElement>("[data-row-key]");
    if (row) opener.current = { element: event.target, key: row.getAttribute("data-row-key") };
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented || !open || !onCloseDetail) return;
    // A code editor keeps Escape for its own panels and completions.
    if (event.target instanceof HTMLElement && event.target.isContentEditable) return;
    event.preventDefault();
    onCloseDetail();
  };

  const refreshText = props.refreshText ?? ((message: string) => `${props.failureText(message)}; showing the last good read`);
  let list: ReactNode;
  switch (read.kind) {
    case "loading":
      list = props.loading ?? <SkeletonTable />;
      break;
    case "failed":
      list = <ReadFailed onRetry={props.onRetry}>{props.failureText(read.message)}</ReadFailed>;
      break;
    case "named":
      list = props.named?.(read.named, read.message, read.last) ?? <ReadFailed onRetry={props.onRetry}>{props.failureText(read.message)}</ReadFailed>;
      break;
    case "ready":
      list = (
        <>
          <RefreshNote error={read.refreshError}>{read.refreshError !== null ? refreshText(read.refreshError) : null}</RefreshNote>
          <UnreadableNote text={props.unreadable?.(read.value) ?? null} />
          {props.children(read.value)}
        </>
      );
      break;
  }

  const left = (
    <div ref={listRegion} onFocus={noteFocus} className="flex h-full min-h-0 flex-col gap-2">
      {props.filters}
      {list}
    </div>
  );
  const right =
    detail === null ? null : (
      <div ref={panel} tabIndex={-1} data-testid="detail-panel" className="h-full min-h-0 outline-none">
        {detail}
      </div>
    );

  return (
    <div data-testid={props.testId} className={pageClass} onKeyDown={onKeyDown}>
      <PageHeader>
        <PageTitle>{props.title}</PageTitle>
        {props.titleExtra}
        {props.actions !== undefined && <div className="ml-auto flex flex-wrap items-center gap-2 font-sans">{props.actions}</div>}
      </PageHeader>
      {props.wide}
      <div className="min-h-0 flex-1">
        <SplitPane {...props.split} left={left} right={right} rightKey={detailKey} />
      </div>
    </div>
  );
}
