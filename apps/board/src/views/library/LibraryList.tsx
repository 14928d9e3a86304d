import type { ContextId } from "../../contexts/types";
import { ScopeBadge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { rovingRowSelector, useRovingFocus } from "../../ui/roving-focus";
import { useClockFormat } from "../../utils/clock-format";
import { labelOrRemoved } from "../../utils/format";
import { CategoryBadge, ProjectBadge } from "./LibraryDetailPanel";
import { ReadFailed, RefreshNote, UnreadableNote } from "../../ui/ReadNotes";
import { unreadableText } from "../../utils/entries";
import type { ReadState } from "../../utils/reads";
import { emptyListText, hitMetrics, listFailureText, sectionText, splitSnippet, type LibraryRow, type MergedLibrary } from "./model";

export interface LibraryListProps {
  read: ReadState<MergedLibrary>;
  onRetry: () => void;
  searching: boolean;
  selectedId: string | null;
  /** Project id to the slug its badge shows. */
  projectSlugs: ReadonlyMap<string, string>;
  onSelect: (row: LibraryRow, contextId: ContextId) => void;
}

function Snippet({ snippet }: { snippet: string }) {
  return (
    <p className="line-clamp-2 text-text-muted">
      {splitSnippet(snippet).map((part, i) =>
        part.highlighted ? (
          <mark key={i} className="rounded-sm bg-yellow/20 text-text">
            {part.text}
          </mark>
        ) : (
          <span key={i}>{part.text}</span>
        ),
      )}
    </p>
  );
}

export function LibraryList({ read, onRetry, searching, selectedId, projectSlugs, onSelect }: LibraryListProps) {
  const { ref, onKeyDown } = useRovingFocus<HTMLDivElement>(rovingRowSelector);
  const { formatTimestamp } = useClockFormat();

  if (read.kind === "loading") return <p className="text-text-muted">Loading documents…</p>;
  if (read.kind === "failed") return <ReadFailed onRetry={onRetry}>{listFailureText(searching, read.message)}</ReadFailed>;
  const { rows, contextOf, unreadable } = read.value;
  const unread = (
    <>
      <RefreshNote error={read.refreshError}>{`${listFailureText(searching, read.refreshError ?? "")}; showing the last good read`}</RefreshNote>
      <UnreadableNote text={unreadableText(unreadable, "document", "documents")} />
    </>
  );
  if (rows.length === 0) {
    const empty = emptyListText(searching);
    return (
      <div className="flex flex-col gap-2">
        <EmptyState title={empty.title} description={empty.description} />
        {unread}
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col gap-2">
      {unread}
      <div ref={ref} onKeyDown={onKeyDown} className="flex min-h-0 flex-1 flex-col gap-1 overflow-auto pr-1" aria-label="Documents" role="list">
      {rows.map((row) => {
        const metrics = hitMetrics(row);
        const section = sectionText(row);
        const project = row.projectId ? labelOrRemoved(row.projectId, projectSlugs) : null;
        const selected = row.id === selectedId;
        return (
          <div role="listitem" key={row.id}>
            <button
              type="button"
              data-roving-row
              data-document-id={row.id}
              aria-current={selected ? "true" : undefined}
              onClick={() => onSelect(row, contextOf.get(row.id) ?? null)}
              className={cx(
                "flex w-full flex-col gap-1 rounded border px-3 py-2 text-left font-sans transition-colors",
                selected ? "border-accent bg-surface-2" : "border-border hover:border-border-bright",
              )}
            >
              <span className="font-bold text-text">{row.title}</span>
              <span className="flex flex-wrap items-center gap-2 text-text-dim">
                <ScopeBadge scope={row.scope} />
                <ProjectBadge project={project} />
                <CategoryBadge category={row.category} />
                <span>{formatTimestamp(row.updatedAt)}</span>
                {metrics.length > 0 && <span className="font-mono">{metrics.join(" · ")}</span>}
              </span>
              {section && <span className="text-text-dim">{section}</span>}
              {row.snippet !== undefined && row.snippet !== "" && <Snippet snippet={row.snippet} />}
            </button>
          </div>
        );
      })}
      </div>
    </div>
  );
}
