import type { KeyboardEvent } from "react";
import { MemoryStatusBadge, StaleBadge } from "../../forms/memory/MemoryBadges";
import type { MemoryRecord } from "../../services/memory/client";
import { ScopeBadge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { Cell, HeaderCell, pinnedColumn } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { Truncate } from "../../ui/Truncate";
import { useClockFormat } from "../../utils/clock-format";
import { labelOrRemoved } from "../../utils/format";
import { kindOf, tagValue } from "./model";

export interface MemoryTableProps {
  rows: readonly MemoryRecord[];
  selectedId: string | null;
  projectNameById: ReadonlyMap<string, string>;
  onOpen: (row: MemoryRecord) => void;
}

const dash = <span className="text-text-dim">—</span>;

export function MemoryTable({ rows, selectedId, projectNameById, onOpen }: MemoryTableProps) {
  const { formatTimestamp } = useClockFormat();
  const onKey = (row: MemoryRecord) => (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(row);
    }
  };
  return (
    <VirtualTable
      label="Memories"
      className="whitespace-nowrap"
      count={rows.length}
      rowKey={(i) => rows[i]!.id}
      rowHeight={52}
      header={
        <>
          <HeaderCell className={pinnedColumn}>Content</HeaderCell>
          <HeaderCell>Scope</HeaderCell>
          <HeaderCell>Project</HeaderCell>
          <HeaderCell>Kind</HeaderCell>
          <HeaderCell>Tier</HeaderCell>
          <HeaderCell>Category</HeaderCell>
          <HeaderCell>Status</HeaderCell>
          <HeaderCell numeric>
            Created
          </HeaderCell>
        </>
      }
      renderRow={(i, place) => {
        const m = rows[i]!;
        const project = m.projectId ? labelOrRemoved(m.projectId, projectNameById) : null;
        const tier = tagValue(m.tags, "tier");
        const category = tagValue(m.tags, "category");
        return (
            <tr
              {...place}
              tabIndex={0}
              aria-selected={m.id === selectedId}
              data-memory-id={m.id}
              onClick={() => onOpen(m)}
              onKeyDown={onKey(m)}
              className={cx("cursor-pointer", m.id === selectedId && "bg-bg-active")}
            >
              {/* Takes the width the other columns leave, at least 16rem; the table scrolls sideways past that. */}
              <Cell className={cx("w-full max-w-0 min-w-64", pinnedColumn)}>
                <Truncate className="block max-w-[26rem] text-text" text={m.content} />
                {m.origin && <Truncate className="block text-text-dim" text={`from ${m.origin.name ?? m.origin.contextId}`} />}
              </Cell>
              <Cell>
                <ScopeBadge scope={m.scope} />
              </Cell>
              <Cell>{project ? <span className={cx(project.removed && "text-text-dim")}>{project.label}</span> : dash}</Cell>
              <Cell>{kindOf(m)}</Cell>
              <Cell>{tier ?? dash}</Cell>
              <Cell>{category ?? dash}</Cell>
              <Cell>
                <span className="inline-flex gap-1">
                  <MemoryStatusBadge status={m.status} />
                  <StaleBadge stale={m.stale} />
                </span>
              </Cell>
              <Cell numeric>
                {formatTimestamp(m.createdAt)}
              </Cell>
            </tr>
        );
      }}
    />
  );
}
