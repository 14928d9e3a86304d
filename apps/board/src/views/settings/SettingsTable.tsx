import type { KeyboardEvent } from "react";
import { Badge } from "../../ui/Badge";
import { Cell, SortHeader } from "../../ui/DataTable";
import { VirtualTable } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { settingKey, valueText, type SettingRow, type SettingsSort, type SortColumn } from "./model";

export interface SettingsTableProps {
  rows: readonly SettingRow[];
  sort: SettingsSort | null;
  dirty: ReadonlySet<string>;
  selectedKey: string | null;
  onSort: (column: SortColumn) => void;
  onSelectSetting: (key: string) => void;
  onSelectApp: (app: string) => void;
}

const columns: [SortColumn, string][] = [
  ["app", "App"],
  ["group", "Group"],
  ["setting", "Setting"],
  ["value", "Value"],
];

export function SettingsTable({ rows, sort, dirty, selectedKey, onSort, onSelectSetting, onSelectApp }: SettingsTableProps) {
  return (
    <VirtualTable
      label="Settings"
      count={rows.length}
      rowKey={(i) => settingKey(rows[i]!.app, rows[i]!.descriptor.key)}
      header={columns.map(([column, label]) => (
        <SortHeader key={column} active={sort?.column === column} direction={sort?.direction ?? "asc"} onToggle={() => onSort(column)}>
          {label}
        </SortHeader>
      ))}
      renderRow={(i, place) => {
        const row = rows[i]!;
        const key = settingKey(row.app, row.descriptor.key);
        const d = row.descriptor;
        const text = valueText(d, row.value);
        const onKeyDown = (e: KeyboardEvent) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onSelectSetting(key);
          }
        };
        return (
          <tr
            {...place}
            tabIndex={0}
            aria-selected={key === selectedKey}
            onClick={() => onSelectSetting(key)}
            onKeyDown={onKeyDown}
            className={cx("cursor-pointer", key === selectedKey && "bg-bg-active")}
          >
            <Cell>
              <button
                type="button"
                title={`${row.app} app settings`}
                onClick={(e) => {
                  e.stopPropagation();
                  onSelectApp(row.app);
                }}
                className="hover:text-text"
              >
                {row.app}
              </button>
            </Cell>
            <Cell>{row.group}</Cell>
            <Cell className="text-text">
              <strong>{d.label}</strong>
              {d.advanced && (
                <Badge tone="dim" className="ml-2">
                  advanced
                </Badge>
              )}
            </Cell>
            <Cell numeric={d.type === "number"} title={text} className="max-w-64 truncate">
              {dirty.has(key) && (
                <>
                  <span className="mr-1 inline-block h-2 w-2 rounded-full bg-yellow" aria-hidden />
                  <span className="sr-only">Unsaved change:</span>
                </>
              )}
              {text}
            </Cell>
          </tr>
        );
      }}
    />
  );
}
