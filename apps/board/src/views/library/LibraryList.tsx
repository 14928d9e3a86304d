import type { ContextId } from "../../contexts/types";
import { ScopeBadge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { VirtualList } from "../../ui/VirtualList";
import { Truncate } from "../../ui/Truncate";
import { useClockFormat } from "../../utils/clock-format";
import { labelOrRemoved } from "../../utils/format";
import { CategoryBadge, ProjectBadge } from "./LibraryBadges";
import { emptyListText, hitMetrics, sectionText, splitSnippet, type LibraryRow, type MergedLibrary } from "./model";

export interface LibraryListProps {
  library: MergedLibrary;
  searching: boolean;
  selectedId: string | null;
  /** Project id to the slug its badge shows. */
  projectSlugs: ReadonlyMap<string, string>;
  onSelect: (row: LibraryRow, contextId: ContextId) => void;
}

function Snippet({ snippet }: { snippet: string }) {
  return (
    <p className="line-clamp-2 wrap-anywhere text-text-muted">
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

export function LibraryList({ library, searching, selectedId, projectSlugs, onSelect }: LibraryListProps) {
  const { formatTimestamp } = useClockFormat();
  const { rows, contextOf } = library;
  if (rows.length === 0) {
    const empty = emptyListText(searching);
    return <EmptyState title={empty.title} description={empty.description} />;
  }
  return (
    <VirtualList
      label="Documents"
      count={rows.length}
      rowKey={(i) => rows[i]!.id}
      estimate={72}
      itemClassName="pb-1 pr-1"
      renderItem={(i) => {
        const row = rows[i]!;
        const metrics = hitMetrics(row);
        const section = sectionText(row);
        const project = row.projectId ? labelOrRemoved(row.projectId, projectSlugs) : null;
        const selected = row.id === selectedId;
        return (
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
            <Truncate className="font-bold text-text" text={row.title} />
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
        );
      }}
    />
  );
}
