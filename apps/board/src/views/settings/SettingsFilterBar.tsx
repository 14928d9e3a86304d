import { Search } from "lucide-react";
import { settingsApps } from "../../services/settings/client";
import { Button } from "../../ui/Button";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { defaultFilter, type SettingsFilter } from "./model";
import { Checkbox } from "../../ui/Checkbox";

export interface SettingsFilterBarProps {
  filter: SettingsFilter;
  groups: readonly string[];
  onChange: (filter: SettingsFilter) => void;
}

const isDefault = (f: SettingsFilter) =>
  f.app === null && f.group === null && f.query === "" && !f.showAdvanced && !f.nonDefaultOnly;

export function SettingsFilterBar({ filter, groups, onChange }: SettingsFilterBarProps) {
  const set = (patch: Partial<SettingsFilter>) => onChange({ ...filter, ...patch });
  return (
    <div className="flex flex-wrap items-center gap-3 border-b border-border px-3 py-2">
      <label className="flex items-center gap-1">
        App
        <Select value={filter.app ?? ""} onChange={(e) => set({ app: e.target.value || null })}>
          <option value="">All</option>
          {settingsApps.map((app) => (
            <option key={app} value={app}>
              {app}
            </option>
          ))}
        </Select>
      </label>
      <label className="flex items-center gap-1">
        Group
        <Select value={filter.group ?? ""} onChange={(e) => set({ group: e.target.value || null })}>
          <option value="">All</option>
          {groups.map((group) => (
            <option key={group} value={group}>
              {group}
            </option>
          ))}
        </Select>
      </label>
      <span className="flex items-center gap-1">
        <Search size={14} aria-hidden className="text-text-muted" />
        <Input
          type="search"
          aria-label="Filter settings"
          placeholder="Filter settings…"
          value={filter.query}
          onChange={(e) => set({ query: e.target.value })}
        />
      </span>
      <label className="flex items-center gap-1">
        <Checkbox checked={filter.showAdvanced} onChange={(e) => set({ showAdvanced: e.target.checked })} />
        Show advanced
      </label>
      <label className="flex items-center gap-1">
        <Checkbox checked={filter.nonDefaultOnly} onChange={(e) => set({ nonDefaultOnly: e.target.checked })} />
        Non-default only
      </label>
      {!isDefault(filter) && (
        <Button size="sm" onClick={() => onChange(defaultFilter)}>
          Clear
        </Button>
      )}
    </div>
  );
}
