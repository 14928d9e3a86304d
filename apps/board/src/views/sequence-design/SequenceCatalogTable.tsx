import type { KeyboardEvent } from "react";
import type { ContextId } from "../../contexts/types";
import type { SequenceSpec } from "../../services/sequence/records";
import { cx } from "../../ui/cx";
import { Cell, HeaderCell } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { SystemBadge } from "../../ui/SystemBadge";
import { firstLine, isFork, isSystem, originLabel, originOf, originPath, specRowKey, stepCount } from "./model";
import { Truncate } from "../../ui/Truncate";

const forkTitle =
  "This file shadows the built-in sequence of the same name, it wins wherever it is in scope, and stops receiving improvements to the built-in.";
const systemTitle = "System sequence: machinery a orlim maintenance job starts. The CLI refuses to edit or delete one.";

export interface SequenceCatalogTableProps {
  specs: readonly SequenceSpec[];
  shadowed: ReadonlySet<string>;
  contextOf: ReadonlyMap<string, ContextId>;
  multiContext: boolean;
  contextNameOf: (id: ContextId) => string;
  selectedKey: string | null;
  onSelect: (key: string) => void;
}

export function SequenceCatalogTable({ specs, shadowed, contextOf, multiContext, contextNameOf, selectedKey, onSelect }: SequenceCatalogTableProps) {
  const onKey = (key: string) => (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(key);
    }
  };
  const originText = (spec: SequenceSpec, key: string) =>
    multiContext && originOf(spec)?.kind === "project"
      ? `${originLabel(spec)} · ${contextNameOf(contextOf.get(key) ?? null)}`
      : originLabel(spec);
  return (
    <VirtualTable
      label="Sequences"
      count={specs.length}
      rowKey={(i) => specRowKey(specs[i]!)}
      rowHeight={52}
      header={
        <>
          <HeaderCell>Sequence</HeaderCell>
          <HeaderCell>Origin</HeaderCell>
          <HeaderCell>Owner</HeaderCell>
          <HeaderCell>Version</HeaderCell>
          <HeaderCell numeric>Steps</HeaderCell>
        </>
      }
      renderRow={(i, place) => {
          const spec = specs[i]!;
          const key = specRowKey(spec);
          return (
            <tr
              {...place}
              tabIndex={0}
              aria-selected={key === selectedKey}
              onClick={() => onSelect(key)}
              onKeyDown={onKey(key)}
              className={cx("cursor-pointer", key === selectedKey && "bg-bg-active")}
            >
              <Cell className="w-full max-w-0">
                <span className="flex items-center gap-2">
                  <b className="text-text">{spec.name}</b>
                  {isFork(spec, shadowed) && (
                    <span className="text-yellow" title={forkTitle}>
                      fork
                    </span>
                  )}
                </span>
                {typeof spec.description === "string" && (
                  <Truncate className="block text-text-muted" text={firstLine(spec.description)} whole={spec.description} />
                )}
              </Cell>
              <Cell title={originPath(spec) ?? undefined}>{originText(spec, key)}</Cell>
              <Cell>{isSystem(spec) ? <SystemBadge title={systemTitle} /> : "user"}</Cell>
              <Cell>v{spec.version}</Cell>
              <Cell numeric>{stepCount(spec)}</Cell>
            </tr>
          );
      }}
    />
  );
}
