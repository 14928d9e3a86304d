import { RotateCcw, Save, X } from "lucide-react";
import { settingValueText } from "../../services/settings/client";
import { ActionBar } from "../../ui/ActionBar";
import { Button } from "../../ui/Button";
import { CopyButton } from "../../ui/CopyButton";
import { DetailRow } from "../../ui/DetailRow";
import { rangeText, redacted, settingCliLine, valueText, type SettingRow } from "./model";
import { SettingField } from "./SettingField";

export interface SettingDetailProps {
  row: SettingRow;
  draft: unknown;
  hasDraft: boolean;
  error: string | null;
  notice: string | null;
  saving: boolean;
  onChange: (value: unknown) => void;
  onSave: () => void;
  onRevert: () => void;
  onClose: () => void;
}

export function SettingDetail({ row, draft, hasDraft, error, notice, saving, onChange, onSave, onRevert, onClose }: SettingDetailProps) {
  const d = row.descriptor;
  // A secret's stored value never reaches the field: the operator types a replacement.
  const shown = hasDraft ? draft : d.writeOnly ? "" : row.value;
  const unchanged = !hasDraft || draft === row.value;
  const cli = settingCliLine(row.app, d, shown);
  const current = d.writeOnly ? redacted : `${valueText(d, row.value)}${row.isDefault ? " (default)" : ""}`;
  const facts: [string, string][] = [
    ["key", d.key],
    ["flag", d.flag],
    ["type", d.type],
    ["default", d.writeOnly ? "" : settingValueText(d.default)],
    ["current", current],
    ["range", rangeText(d)],
    ["options", (d.options ?? []).join(", ")],
  ];
  return (
    <div className="flex h-full flex-col border-l border-border">
      <div className="flex items-center justify-between border-b border-border px-3 py-2">
        <h2>
          {row.app}, <strong>{d.key}</strong>
        </h2>
        <button type="button" aria-label="Close setting detail" onClick={onClose} className="rounded p-1 text-text-muted hover:text-text">
          <X size={14} aria-hidden />
        </button>
      </div>
      {/* The body scrolls, clear of the scroll bar; Save and Revert stay in view under it. */}
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-3 pr-6">
        {notice && <p className="rounded border border-yellow bg-yellow-light p-2 text-yellow">{notice}</p>}
        <SettingField descriptor={d} value={shown} error={error} disabled={saving || notice !== null} onChange={onChange} />
        <div className="flex flex-col gap-1">
          {facts
            .filter(([, text]) => text !== "")
            .map(([label, text]) => (
              <DetailRow key={label} label={label}>
                {text}
              </DetailRow>
            ))}
          <DetailRow label="cli">
            <span className="inline-flex items-center gap-1">
              <code className="break-words">{cli}</code>
              <CopyButton text={cli} label="CLI command" />
            </span>
          </DetailRow>
        </div>
      </div>
      <ActionBar variant="footer">
        <Button variant="accent" tone="green" icon={Save} busy={saving} disabled={saving || unchanged || notice !== null} onClick={onSave}>
          Save
        </Button>
        <Button icon={RotateCcw} disabled={saving || unchanged} onClick={onRevert}>
          Revert
        </Button>
      </ActionBar>
    </div>
  );
}
