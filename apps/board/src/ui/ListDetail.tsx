import type { Key, ReactNode } from "react";
import type { ReadState } from "../utils/reads";
import { cx } from "./cx";
import { PageHeader, PageTitle, pageClass } from "./Page";
import { ReadFailed, RefreshNote, UnreadableNote } from "./ReadNotes";
import { useDetailFocus } from "./detail-focus";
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
  /** Filters over the list, in the list's pane beside an open panel, drawn in every read state. */
  filters?: ReactNode;
  /** Strips across the whole width, over the list and its panel (a stats strip, a filter row), drawn in every read state. */
  wide?: ReactNode;
  read: ReadState<T, N>;
  /** The read out has not answered for a while (the read's `slow`): said over the list, or over its loading line. */
  slow?: string | null;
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
  /** The value shown is the previous query's (kept over a key change): its rows are drawn dimmed and cannot be picked. */
  placeholder?: boolean;
  /** The busy line over such rows, naming what is being read. */
  placeholderText?: string;
  /** The open detail panel or form; null for none. It stays mounted whatever the read does. */
  detail?: ReactNode;
  /** A new key is another row's detail: focus moves into it again, and the panel is mounted afresh. */
  detailKey?: Key;
  /** The detail's panes take each other's place and each keeps its state: a new key moves the focus but mounts nothing afresh. */
  swapsPanes?: boolean;
  /** Escape pressed inside the view with a detail open (never from a field the operator changed, nor while the detail holds edits). */
  onCloseDetail?: () => void;
  /**
   * The detail holds unsaved edits, so Escape does not close it. When not
   * given, a detail the operator has typed into since it opened counts as holding them.
   */
  detailDirty?: boolean;
  split: ListDetailSplit;
}

/** The busy line over a previous query's rows: "Reading jobs for status running, caller ci…". */
export function placeholderLine(noun: string, filter: readonly (readonly [string, string | null | undefined])[]): string {
  const named = filter.filter(([, value]) => value !== null && value !== undefined && value !== "").map(([label, value]) => `${label} ${value}`);
  return named.length === 0 ? `Reading ${noun}…` : `Reading ${noun} for ${named.join(", ")}…`;
}

/**
 * A list view's frame: the page header with its actions, the filters, the
 * list with its read states (loading, the first failure with Retry, the note
 * of a failed refresh, the unreadable entries) and the detail panel beside
 * it, its focus and Escape by `useDetailFocus`. The list and the panel keep
 * their place in the tree, so a read landing never remounts either.
 */
export function ListDetail<T, N = never>(props: ListDetailProps<T, N>) {
  const { read, detail = null, detailKey, onCloseDetail, detailDirty } = props;
  const focus = useDetailFocus({ open: detail !== null, detailKey, onClose: onCloseDetail, dirty: detailDirty });

  const refreshText = props.refreshText ?? ((message: string) => `${props.failureText(message)}; showing the last good read`);
  let list: ReactNode;
  switch (read.kind) {
    case "loading":
      list = (
        <>
          <RefreshNote error={null} slow={props.slow ?? null} />
          {props.loading ?? <SkeletonTable />}
        </>
      );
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
          <RefreshNote error={read.refreshError} slow={props.slow ?? null}>
            {read.refreshError !== null ? refreshText(read.refreshError) : null}
          </RefreshNote>
          <UnreadableNote text={props.unreadable?.(read.value) ?? null} />
          {props.placeholder === true && (
            <p role="status" data-testid="placeholder-busy" className="shrink-0 text-xs text-text-muted">
              {props.placeholderText ?? placeholderLine("the list", [])}
            </p>
          )}
          {/* One wrapper in every state, so the list under it is never remounted. */}
          <div
            data-testid="list-rows"
            data-placeholder={props.placeholder === true}
            aria-busy={props.placeholder === true}
            inert={props.placeholder === true}
            className={cx("flex min-h-0 flex-1 flex-col gap-2", props.placeholder === true && "opacity-50")}
          >
            {props.children(read.value)}
          </div>
        </>
      );
      break;
  }

  const left = (
    <div {...focus.list} className="flex h-full min-h-0 flex-col gap-2">
      {props.filters}
      {list}
    </div>
  );
  const right =
    detail === null ? null : (
      <div {...focus.panel} data-testid="detail-panel" className="h-full min-h-0 outline-none">
        {detail}
      </div>
    );

  return (
    <div data-testid={props.testId} className={pageClass} {...focus.root}>
      <PageHeader>
        <PageTitle>{props.title}</PageTitle>
        {props.titleExtra}
        {props.actions !== undefined && <div className="ml-auto flex flex-wrap items-center gap-2 font-sans">{props.actions}</div>}
      </PageHeader>
      {props.wide}
      <div className="min-h-0 flex-1">
        <SplitPane {...props.split} left={left} right={right} rightKey={props.swapsPanes ? undefined : detailKey} />
      </div>
    </div>
  );
}
