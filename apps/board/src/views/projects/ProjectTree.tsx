import type { KeyboardEvent } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { ContextId } from "../../contexts/types";
import type { Project } from "../../services/projects/client";
import { Badge } from "../../ui/Badge";
import { Cell, CellLine, HeaderCell, pinnedColumn } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { Truncate } from "../../ui/Truncate";
import { visibleRows, type ShareOffer, type TreeRow } from "./model";

export interface ProjectTreeProps {
  rows: readonly TreeRow[];
  collapsed: ReadonlySet<string>;
  onToggle: (id: string) => void;
  selectedId: string | null;
  onSelect: (project: Project) => void;
  unboundIds: ReadonlySet<string>;
  offers: ReadonlyMap<string, ShareOffer>;
  contextOf: ReadonlyMap<string, ContextId>;
  fanned: boolean;
  nameOf: (store: ContextId) => string;
  formatTimestamp: (value: string | null) => string;
}

export function ProjectTree({ rows, collapsed, onToggle, selectedId, onSelect, unboundIds, offers, contextOf, fanned, nameOf, formatTimestamp }: ProjectTreeProps) {
  const onKey = (event: KeyboardEvent, project: Project) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    onSelect(project);
  };
  const shown = visibleRows(rows, collapsed);
  return (
    <VirtualTable
      label="Projects"
      count={shown.length}
      rowKey={(i) => shown[i]!.project.id}
      header={
        <>
          <HeaderCell className={pinnedColumn}>Name</HeaderCell>
          <HeaderCell>Slug</HeaderCell>
          <HeaderCell>Root</HeaderCell>
          <HeaderCell>Added</HeaderCell>
        </>
      }
      renderRow={(i, place) => {
          const { project, depth, hasChildren } = shown[i]!;
          const selected = project.id === selectedId;
          const offer = offers.get(project.id);
          const isCollapsed = collapsed.has(project.id);
          return (
            <tr
              {...place}
              data-project-id={project.id}
              tabIndex={0}
              aria-selected={selected}
              onClick={() => onSelect(project)}
              onKeyDown={(e) => onKey(e, project)}
              className={cx("cursor-pointer", selected && "bg-bg-active")}
            >
              <Cell className={cx("text-text", pinnedColumn)}>
                <CellLine
                  pinned
                  className="font-bold text-text"
                  text={project.name}
                  before={
                    <span className="flex items-center" style={{ paddingLeft: depth * 16 }}>
                  {hasChildren ? (
                    <button
                      type="button"
                      aria-label={isCollapsed ? "Expand" : "Collapse"}
                      onClick={(e) => {
                        e.stopPropagation();
                        onToggle(project.id);
                      }}
                      className="text-text-muted hover:text-text"
                    >
                      {isCollapsed ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
                    </button>
                  ) : (
                    <span className="inline-block w-3" aria-hidden />
                  )}
                    </span>
                  }
                  after={
                    fanned || unboundIds.has(project.id) || offer ? (
                      <>
                        {fanned && <Truncate className="max-w-40 text-text-muted" text={nameOf(contextOf.get(project.id) ?? null)} />}
                        {unboundIds.has(project.id) && <Badge tone="yellow">Not bound here</Badge>}
                        {offer && <Badge tone="dim">{offer.kind === "sync" ? "Not synced" : "Local only"}</Badge>}
                      </>
                    ) : undefined
                  }
                />
              </Cell>
              <Cell>
                <span className="whitespace-nowrap text-accent">{project.slug}</span>
              </Cell>
              <Cell title={project.root} className="max-w-64 truncate">
                {project.root}
              </Cell>
              <Cell className="whitespace-nowrap">{formatTimestamp(typeof project.createdAt === "string" ? project.createdAt : null)}</Cell>
            </tr>
          );
      }}
    />
  );
}
