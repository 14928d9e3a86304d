import type { KeyboardEvent } from "react";
import { ContextLabel } from "../../contexts/ContextLabel";
import { useContextSelection } from "../../contexts/hooks";
import type { Schedule } from "../../services/scheduler/client";
import { cx } from "../../ui/cx";
import { Cell, CellLine, HeaderCell, pinnedColumn } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { SystemBadge } from "../../ui/SystemBadge";
import { useClockFormat } from "../../utils/clock-format";
import { SCHEDULE_STATUS_CLASSES, isSystemSchedule } from "./model";

export interface ScheduleTableProps {
  schedules: readonly Schedule[];
  selectedId: string | null;
  onSelect: (id: string) => void;
}

export function ScheduleTable({ schedules, selectedId, onSelect }: ScheduleTableProps) {
  const { multiContext } = useContextSelection();
  const { formatTimestamp } = useClockFormat();
  const onKey = (id: string) => (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(id);
    }
  };
  return (
    <VirtualTable
      label="Schedules"
      className="whitespace-nowrap"
      count={schedules.length}
      rowKey={(i) => schedules[i]!.id}
      header={
        <>
          <HeaderCell className={pinnedColumn}>Name</HeaderCell>
          <HeaderCell>Kind</HeaderCell>
          <HeaderCell>Caller</HeaderCell>
          {multiContext && <HeaderCell>Context</HeaderCell>}
          <HeaderCell>Status</HeaderCell>
          <HeaderCell numeric>Pri</HeaderCell>
          <HeaderCell numeric>Next fire</HeaderCell>
          <HeaderCell numeric>Last fire</HeaderCell>
        </>
      }
      renderRow={(i, place) => {
        const s = schedules[i]!;
        return (
          <tr
            {...place}
            tabIndex={0}
            aria-selected={s.id === selectedId}
            data-schedule-id={s.id}
            onClick={() => onSelect(s.id)}
            onKeyDown={onKey(s.id)}
            className={cx("cursor-pointer", s.id === selectedId && "bg-bg-active")}
          >
            <Cell className={pinnedColumn}>
              <CellLine pinned className="font-bold text-text" text={s.label ?? s.name ?? s.id.slice(0, 8)} after={isSystemSchedule(s) ? <SystemBadge /> : undefined} />
            </Cell>
            <Cell>
              <CellLine text={s.kind} />
            </Cell>
            <Cell>
              <CellLine text={s.caller} />
            </Cell>
            {multiContext && (
              <Cell>
                <ContextLabel contextId={s.contextId ?? null} />
              </Cell>
            )}
            <Cell>
              <span className={SCHEDULE_STATUS_CLASSES[s.status] ?? "text-text-muted"}>{s.status}</span>
            </Cell>
            <Cell numeric>{s.priority}</Cell>
            <Cell numeric>{formatTimestamp(s.nextFireAt)}</Cell>
            <Cell numeric>{formatTimestamp(s.lastFireAt)}</Cell>
          </tr>
        );
      }}
    />
  );
}
