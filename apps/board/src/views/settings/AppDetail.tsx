import { X } from "lucide-react";
import { ActionBar } from "../../ui/ActionBar";
import { DetailRow } from "../../ui/DetailRow";
import { UsagePollButton } from "../usage/UsagePollButton";
import type { AppSettings, SettingRow } from "./model";

export function AppDetail({ app, rows, onClose }: { app: AppSettings; rows: readonly SettingRow[]; onClose: () => void }) {
  const groups = [...new Set(app.schema.settings.map((d) => d.group ?? "General"))];
  const nonDefault = rows.filter((r) => r.app === app.app && !r.isDefault).length;
  return (
    <div className="flex h-full flex-col overflow-auto border-l border-border">
      <div className="flex items-center justify-between border-b border-border px-3 py-2">
        <h2>{app.app} settings</h2>
        <button type="button" aria-label="Close app detail" onClick={onClose} className="rounded p-1 text-text-muted hover:text-text">
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="flex flex-col gap-1 p-3">
        <DetailRow label="groups">{groups.join(", ")}</DetailRow>
        <DetailRow label="settings">{app.schema.settings.length}</DetailRow>
        <DetailRow label="non-default">{nonDefault}</DetailRow>
      </div>
      {app.app === "usage" && (
        <ActionBar variant="footer">
          <UsagePollButton />
        </ActionBar>
      )}
    </div>
  );
}
