import { useEffect, useRef, type KeyboardEvent } from "react";
import type { Message } from "../../services/messaging/message";
import { Cell, CellLine, HeaderCell, pinnedColumn } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { useClockFormat } from "../../utils/clock-format";
import { checkAllState, MESSAGE_STATUS_CLASSES, targetText } from "./model";
import { Checkbox } from "../../ui/Checkbox";

export interface MessageTableProps {
  messages: readonly Message[];
  selectedId: string | null;
  ticked: ReadonlySet<string>;
  onOpen: (id: string) => void;
  onTick: (id: string, on: boolean) => void;
  onTickAll: () => void;
}

function CheckAll({ state, onToggle }: { state: ReturnType<typeof checkAllState>; onToggle: () => void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === "some";
  }, [state]);
  return (
    <Checkbox
      ref={box}
      aria-label="Select all messages"
      aria-checked={state === "some" ? "mixed" : state === "all"}
      checked={state === "all"}
      onChange={onToggle}
    />
  );
}

export function MessageTable({ messages, selectedId, ticked, onOpen, onTick, onTickAll }: MessageTableProps) {
  const { formatTimestamp } = useClockFormat();
  const onRowKey = (event: KeyboardEvent, id: string) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(id);
    }
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col rounded border border-border">
      <VirtualTable
        label="Messages"
        multiSelectable
        count={messages.length}
        rowKey={(i) => messages[i]!.id}
        header={
          <>
            <th className="w-8 px-2 py-1.5 text-left">
              <CheckAll state={checkAllState(messages, ticked)} onToggle={onTickAll} />
            </th>
            <HeaderCell>Status</HeaderCell>
            <HeaderCell>Kind</HeaderCell>
            <HeaderCell>Source</HeaderCell>
            <HeaderCell>Target</HeaderCell>
            <HeaderCell className={pinnedColumn}>Title</HeaderCell>
            <HeaderCell numeric>Created</HeaderCell>
          </>
        }
        renderRow={(i, place) => {
            const m = messages[i]!;
            const title = m.title ?? "";
            return (
              <tr
                {...place}
                data-testid="message-row"
                data-message-id={m.id}
                tabIndex={0}
                aria-selected={selectedId === m.id}
                onClick={() => onOpen(m.id)}
                onKeyDown={(e) => onRowKey(e, m.id)}
                className={cx("cursor-pointer border-b border-border last:border-b-0", selectedId === m.id && "bg-bg-active")}
              >
                <td className="px-2 py-1.5" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
                  <Checkbox
                    aria-label={`Select ${title}`}
                    checked={ticked.has(m.id)}
                    onChange={(e) => onTick(m.id, e.target.checked)}
                  />
                </td>
                <Cell className={cx("whitespace-nowrap", MESSAGE_STATUS_CLASSES[m.status] ?? "text-text-muted")}>{m.status}</Cell>
                <Cell>
                  <CellLine text={m.kind} />
                </Cell>
                <Cell>
                  <CellLine text={m.sourceApp ?? ""} />
                </Cell>
                <Cell>
                  <CellLine text={targetText(m.target)} />
                </Cell>
                {/* The title takes the width the others leave, at least 9.5rem; the table scrolls sideways past that, the title staying in view. */}
                <Cell className={cx("w-full max-w-0 min-w-[9.5rem] truncate text-text", pinnedColumn)} title={title}>
                  {title}
                </Cell>
                <Cell numeric className="whitespace-nowrap">
                  {formatTimestamp(m.createdAt ?? null)}
                </Cell>
              </tr>
            );
        }}
      />
    </div>
  );
}
