// The settings view's pure rules: rows, filtering, sorting, changes,
// validation and the texts of values and command lines.
import {
  changedSettings,
  settingValueText,
  type SettingChange,
  type SettingDescriptor,
  type SettingsSchema,
  type SettingsValues,
} from "../../services/settings/client";
import { isObject } from "../../bridge/guards";
import { splitMultiEnum } from "../../utils/multi-enum";
import { posixCommandLine, quotePosix } from "../../utils/shell-quote";

export const redacted = "<redacted>";

export interface AppSettings {
  app: string;
  schema: SettingsSchema;
  values: SettingsValues;
}

export type Drafts = Readonly<Record<string, unknown>>;

export const settingKey = (app: string, key: string): string => `${app}.${key}`;

export interface SettingRow {
  app: string;
  group: string;
  descriptor: SettingDescriptor;
  value: unknown;
  isDefault: boolean;
}

export interface SettingsFilter {
  app: string | null;
  group: string | null;
  query: string;
  showAdvanced: boolean;
  nonDefaultOnly: boolean;
}

export const defaultFilter: SettingsFilter = { app: null, group: null, query: "", showAdvanced: false, nonDefaultOnly: false };

export type SortColumn = "app" | "group" | "setting" | "value";
export interface SettingsSort {
  column: SortColumn;
  direction: "asc" | "desc";
}

export interface AppChanges {
  app: string;
  changes: SettingChange[];
}

const present = (v: unknown) => v !== undefined && v !== null;

// The schema and values as read, or null when they are not the shapes the view relies on.
export function appSettingsFrom(app: string, schema: unknown, values: unknown): AppSettings | string {
  if (!isObject(schema) || !Array.isArray(schema.settings)) return `${app} settings describe printed an unrecognised report`;
  if (!isObject(values)) return `${app} settings get printed an unrecognised report`;
  const settings = schema.settings.filter(
    (d): d is SettingDescriptor => isObject(d) && typeof d.key === "string" && typeof d.flag === "string" && typeof d.label === "string",
  );
  return { app, schema: { settings }, values: redactSecrets(settings, values) };
}

// A stored secret is replaced on arrival, so nothing the view holds can show it.
export function redactSecrets(settings: readonly SettingDescriptor[], values: SettingsValues): SettingsValues {
  const out: SettingsValues = { ...values };
  for (const d of settings) if (d.writeOnly && present(out[d.key]) && out[d.key] !== "") out[d.key] = redacted;
  return out;
}

const storedOrDefault = (d: SettingDescriptor, values: SettingsValues): unknown => (present(values[d.key]) ? values[d.key] : d.default);

function controllingValue(app: AppSettings, key: string, drafts: Drafts): unknown {
  const draftKey = settingKey(app.app, key);
  if (Object.hasOwn(drafts, draftKey) && present(drafts[draftKey])) return drafts[draftKey];
  if (present(app.values[key])) return app.values[key];
  return app.schema.settings.find((d) => d.key === key)?.default;
}

export function isVisible(app: AppSettings, d: SettingDescriptor, drafts: Drafts): boolean {
  return !d.visibleWhen || controllingValue(app, d.visibleWhen.key, drafts) === d.visibleWhen.equals;
}

export function settingRows(apps: readonly AppSettings[], drafts: Drafts): SettingRow[] {
  const rows: SettingRow[] = [];
  for (const app of apps) {
    for (const d of app.schema.settings) {
      if (!isVisible(app, d, drafts)) continue;
      const value = storedOrDefault(d, app.values);
      rows.push({ app: app.app, group: d.group ?? "General", descriptor: d, value, isDefault: value === d.default });
    }
  }
  return rows;
}

export function filterRows(rows: readonly SettingRow[], filter: SettingsFilter): SettingRow[] {
  const query = filter.query.trim().toLowerCase();
  return rows.filter((row) => {
    const d = row.descriptor;
    if (filter.app !== null && row.app !== filter.app) return false;
    if (filter.group !== null && row.group !== filter.group) return false;
    if (d.advanced && !filter.showAdvanced && query === "") return false;
    if (query !== "" && ![d.label, d.help ?? "", d.key, d.flag].some((t) => t.toLowerCase().includes(query))) return false;
    if (filter.nonDefaultOnly && row.isDefault) return false;
    return true;
  });
}

const collator = new Intl.Collator(undefined, { numeric: true });

const sortText: Record<SortColumn, (row: SettingRow) => string> = {
  app: (row) => row.app,
  group: (row) => row.group,
  setting: (row) => row.descriptor.label,
  value: (row) => valueText(row.descriptor, row.value),
};

export function sortRows(rows: readonly SettingRow[], sort: SettingsSort | null): SettingRow[] {
  if (sort === null) return [...rows];
  const text = sortText[sort.column];
  const sign = sort.direction === "asc" ? 1 : -1;
  return [...rows].sort((a, b) => sign * collator.compare(text(a), text(b)));
}

export function nextSort(sort: SettingsSort | null, column: SortColumn): SettingsSort {
  if (sort?.column === column) return { column, direction: sort.direction === "asc" ? "desc" : "asc" };
  return { column, direction: "asc" };
}

/** The groups of the rows in order of first appearance, plus a chosen group that has vanished. */
export function groupOptions(rows: readonly SettingRow[], selected: string | null): string[] {
  const groups = [...new Set(rows.map((r) => r.group))];
  if (selected !== null && !groups.includes(selected)) groups.push(selected);
  return groups;
}

/** Each app's changes: its visible settings whose draft differs from what is stored. */
export function appChanges(apps: readonly AppSettings[], drafts: Drafts): AppChanges[] {
  const out: AppChanges[] = [];
  for (const app of apps) {
    const visible = app.schema.settings.filter((d) => isVisible(app, d, drafts));
    const stored: SettingsValues = {};
    const next: SettingsValues = {};
    for (const d of visible) {
      if (present(app.values[d.key])) stored[d.key] = app.values[d.key];
      const k = settingKey(app.app, d.key);
      const draft = Object.hasOwn(drafts, k) && present(drafts[k]) ? drafts[k] : stored[d.key];
      if (present(draft)) next[d.key] = draft;
    }
    const changes = changedSettings({ settings: visible }, stored, next);
    if (changes.length > 0) out.push({ app: app.app, changes });
  }
  return out;
}

export function countChanges(changes: readonly AppChanges[]): number {
  return changes.reduce((n, a) => n + a.changes.length, 0);
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function unsavedText(changes: readonly AppChanges[]): string {
  return `${plural(countChanges(changes), "unsaved change")} across ${plural(changes.length, "app")}`;
}

export function savedText(settings: number, apps: number): string {
  return `Saved ${plural(settings, "change")} across ${plural(apps, "app")}`;
}

export function invalidText(keys: readonly string[]): string {
  return `Settings not saved, ${plural(keys.length, "invalid field")}: ${keys.join(", ")}`;
}

const resourceKeys = ["databaseMode", "databaseUrl", "ollamaMode", "ollamaHost"];

export function touchesResourceTarget(changes: readonly AppChanges[]): boolean {
  return changes.some((a) => a.app === "orlim" && a.changes.some((c) => resourceKeys.includes(c.descriptor.key)));
}

/** The validation message of a value's text form, or null when it may be saved. */
// A value travels as one program argument; Windows caps a whole command line
// at 32767 characters, so a longer value is refused before anything runs.
export const maxSettingValueLength = 32_000;

export function validateSettingValue(d: SettingDescriptor, text: string): string | null {
  const options = d.options ?? [];
  if (text.length > maxSettingValueLength) return `${d.label}: is longer than ${maxSettingValueLength} characters, the most one setting can take`;
  switch (d.type) {
    case "number": {
      const n = Number(text);
      if (text.trim() === "" || !Number.isFinite(n)) return `${d.label}: '${text}' is not a number`;
      if (d.integer && !Number.isInteger(n)) return `${d.label}: must be a whole number`;
      if (d.min !== undefined && n < d.min) return `${d.label}: must be ${d.min} or greater`;
      if (d.max !== undefined && n > d.max) return `${d.label}: must be ${d.max} or less`;
      return null;
    }
    case "boolean":
      return text === "true" || text === "false" ? null : `${d.label}: must be 'true' or 'false'`;
    case "enum":
      return options.includes(text) ? null : `${d.label}: must be one of ${options.join(", ")}`;
    case "multi-enum": {
      const wrong = splitMultiEnum(text).find((item) => !options.includes(item));
      return wrong === undefined ? null : `${d.label}: '${wrong}' is not one of ${options.join(", ")}`;
    }
    default:
      return null;
  }
}

/** The value as the table and the facts show it; a secret never. */
export function valueText(d: SettingDescriptor, value: unknown): string {
  if (d.writeOnly) return redacted;
  const text = settingValueText(value);
  if (d.type === "multi-enum" && text === "") return "none";
  return text;
}

export const shellQuote = quotePosix;

export const programOf = (app: string): string => (app === "orlim" ? "orlim" : `orlim-${app}`);

// Every word is quoted, the flag a schema names included; a secret's placeholder
// is left bare, so a line pasted without replacing it fails instead of storing it.
export function settingCliLine(app: string, d: SettingDescriptor, value: unknown): string {
  const words = posixCommandLine([programOf(app), "settings", "set", d.flag]);
  return `${words} ${d.writeOnly ? redacted : shellQuote(settingValueText(value))}`;
}

export function rangeText(d: SettingDescriptor): string {
  const parts: string[] = [];
  if (d.min !== undefined) parts.push(`min ${d.min}`);
  if (d.max !== undefined) parts.push(`max ${d.max}`);
  if (d.step !== undefined) parts.push(`step ${d.step}`);
  if (d.integer) parts.push("integer");
  return parts.join(" · ");
}

const headerKey = /^provider\.(.+)\.header$/;

export function governedOffNotice(row: SettingRow, apps: readonly AppSettings[]): string | null {
  if (row.app !== "usage") return null;
  const name = headerKey.exec(row.descriptor.key)?.[1];
  if (name === undefined) return null;
  const worker = apps.find((a) => a.app === "worker");
  if (!worker || worker.values[`providerEnabled.${name}`] !== false) return null;
  return `The ${name} harness is disabled on this host, so it appears on no usage surface. Enable it under worker → Harnesses to choose its header meters.`;
}

/** The multi-choice draft: the ticked options in option order. */
export function toggleOption(d: SettingDescriptor, current: unknown, option: string, ticked: boolean): string {
  const chosen = new Set(splitMultiEnum(settingValueText(current)));
  if (ticked) chosen.add(option);
  else chosen.delete(option);
  return (d.options ?? []).filter((o) => chosen.has(o)).join(",");
}

/** The program's failure text with the secrets of the run taken out: a program may echo what it refused. */
export function withoutSecrets(message: string, changes: readonly SettingChange[]): string {
  let out = message;
  for (const c of changes) {
    const secret = settingValueText(c.value);
    if (c.descriptor.writeOnly && secret !== "") out = out.split(secret).join(redacted);
  }
  return out;
}
