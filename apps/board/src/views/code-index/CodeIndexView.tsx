import { useState } from "react";
import { RefreshCw, RotateCw, Trash2 } from "lucide-react";
import { failWith, ok } from "../../bridge/result";
import { ContextFailureNotes, ContextFilter, inventoryKey, readAcrossContexts, useContextInventory, warnContextFailures } from "../../contexts";
import { codeIndexForget, codeIndexReindex } from "../../services/code-index/client";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { Cell, CellLine, HeaderCell } from "../../ui/DataTable";
import { Truncate } from "../../ui/Truncate";
import { VirtualTable } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useClockFormat } from "../../utils/clock-format";
import {
  forgotText,
  indexRows,
  mergeCodeIndex,
  noRowsText,
  readCodeIndexContext,
  reindexedText,
  rowFailureText,
  type IndexRow,
  type MergedIndex,
  type RowAction,
} from "./model";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";
import { ReadFailed } from "../../ui/ReadNotes";
import { useRead } from "../../utils/reads";

type RowState = { kind: "busy" } | { kind: "error"; action: RowAction; message: string };

export function CodeIndexView() {
  const contextInventory = useContextInventory();
  const { inventory, fanned, loaded, nameOf } = contextInventory;
  const { formatTimestamp } = useClockFormat();
  const [rowStates, setRowStates] = useState<Record<string, RowState>>({});
  // Each load is numbered and shows the loading line: "Row states are lost
  // whenever the view reloads, since the table is replaced by the loading line
  // meanwhile". A new number (Refresh, an action's reload, another inventory)
  // starts over, and only the newest load's answer is shown.
  const [loadNumber, setLoadNumber] = useState(0);
  const key = `${inventoryKey(contextInventory)}#${loadNumber}`;
  const [seenKey, setSeenKey] = useState(key);
  if (seenKey !== key) {
    setSeenKey(key);
    setRowStates({});
  }
  const { state } = useRead(
    async () => {
      const result = await readAcrossContexts(inventory, readCodeIndexContext, nameOf);
      if (!result.ok) return failWith(result.error.message);
      warnContextFailures("code-index status", result.value, nameOf);
      return ok({ ...mergeCodeIndex(result.value.answers), across: result.value });
    },
    { key, enabled: loaded },
  );
  const load = () => setLoadNumber((n) => n + 1);

  const setRow = (id: string, row: RowState | null) =>
    setRowStates(({ [id]: _old, ...rest }) => (row === null ? rest : { ...rest, [id]: row }));

  const act = async (row: IndexRow, action: RowAction, full = false) => {
    const id = row.project.id;
    const options = row.target?.contextId != null ? { contextId: row.target.contextId } : undefined;
    setRow(id, { kind: "busy" });
    const result =
      action === "reindex"
        ? await codeIndexReindex({ projectId: id, root: row.project.root, full }, options)
        : await codeIndexForget(id, options);
    if (!result.ok) {
      setRow(id, { kind: "error", action, message: result.error.message });
      toastError(result.error.message);
      return;
    }
    setRow(id, null);
    toastSuccess("indexed" in result.value ? reindexedText(row.project.name, result.value) : forgotText(row.project.name, result.value));
    load();
  };

  return (
    <div className={pageClass}>
      <PageHeader layout="items-start gap-3">
        <div className="flex-1">
          <PageTitle>Code Index</PageTitle>
          <p className="text-text-muted">Powers a structural (substring) search over file paths and exported symbols, no semantic ranking.</p>
        </div>
        <ContextFilter />
        <Button size="sm" icon={RefreshCw} onClick={load}>
          Refresh
        </Button>
      </PageHeader>
      {state.kind === "loading" && <p className="text-text-muted">Loading index status…</p>}
      {state.kind === "failed" && <ReadFailed onRetry={load}>{state.message}</ReadFailed>}
      {state.kind === "ready" && <ContextFailureNotes read={state.value.across} nameOf={nameOf} />}
      {state.kind === "ready" && (
        <IndexTable
          merged={state.value}
          fanned={fanned}
          nameOf={nameOf}
          rowStates={rowStates}
          formatTimestamp={formatTimestamp}
          onAction={(row, action, full) => void act(row, action, full)}
        />
      )}
    </div>
  );
}

interface IndexTableProps {
  merged: MergedIndex;
  fanned: boolean;
  nameOf: (store: string | null) => string;
  rowStates: Record<string, RowState>;
  formatTimestamp: (value: string | null) => string;
  onAction: (row: IndexRow, action: RowAction, full?: boolean) => void;
}

function IndexTable({ merged, fanned, nameOf, rowStates, formatTimestamp, onAction }: IndexTableProps) {
  const rows = indexRows(merged);
  if (rows.length === 0) return <p className="rounded border border-border p-3 text-text-muted">{noRowsText(merged)}</p>;
  return (
    // Only the projects in the table's box are drawn, each with its failure line.
    <VirtualTable
      label="Code index"
      count={rows.length}
      rowKey={(i) => rows[i]!.project.id}
      rowHeight={41}
      header={
        <>
          <HeaderCell className="w-6">
            <span className="sr-only">Status</span>
          </HeaderCell>
          <HeaderCell>Project</HeaderCell>
          <HeaderCell>Root</HeaderCell>
          <HeaderCell numeric>Files</HeaderCell>
          <HeaderCell numeric>Last indexed</HeaderCell>
          <HeaderCell>Actions</HeaderCell>
        </>
      }
      renderGroup={(i) => {
          const row = rows[i]!;
          const state = rowStates[row.project.id];
          const busy = state?.kind === "busy";
          const indexed = row.status?.lastIndexedAt != null;
          return [
            <tr key={row.project.id}>
              <Cell>
                <span
                  className={cx("inline-block h-2 w-2 rounded-full", indexed ? "bg-green" : "bg-text-dim")}
                  title={indexed ? "indexed" : "not indexed"}
                  aria-hidden
                />
              </Cell>
              <Cell className="text-text">
                <CellLine
                  className="font-bold"
                  text={row.project.name}
                  after={
                    <>
                      <span className="text-text-dim">{row.project.slug}</span>
                      {fanned && row.target && <Truncate className="ml-0.5 max-w-40 text-text-dim" text={nameOf(row.target.store)} />}
                    </>
                  }
                />
              </Cell>
              <Cell title={row.project.root} className="max-w-64 truncate">
                {row.project.root}
              </Cell>
              <Cell numeric>{row.status?.fileCount ?? 0}</Cell>
              <Cell numeric>
                {indexed ? formatTimestamp(row.status?.lastIndexedAt ?? null) : <span className="text-text-dim">never</span>}
              </Cell>
              <Cell>
                <span className="flex items-center gap-1">
                  <Button size="sm" variant="accent" tone="accent" icon={RotateCw} busy={busy} disabled={busy} onClick={() => onAction(row, "reindex")}>
                    Reindex
                  </Button>
                  <Button
                    size="sm"
                    title="Re-resolve every file from scratch, ignores mtime/hash skips."
                    disabled={busy}
                    onClick={() => onAction(row, "reindex", true)}
                  >
                    Full
                  </Button>
                  {row.status && (
                    <ConfirmButton label="Forget" confirmLabel="Drop index?" icon={Trash2} busy={busy} disabled={busy} onConfirm={() => onAction(row, "forget")} />
                  )}
                </span>
              </Cell>
            </tr>,
            state?.kind === "error" && (
              <tr key={`${row.project.id}:error`}>
                <td colSpan={6} className="bg-red-light px-3 py-1.5 text-red">
                  {rowFailureText(state.action, state.message)}
                </td>
              </tr>
            ),
          ];
      }}
    />
  );
}
