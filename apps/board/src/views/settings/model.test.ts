import type { SettingDescriptor } from "../../services/settings/client";
import {
  appChanges,
  appSettingsFrom,
  filterRows,
  defaultFilter,
  settingCliLine,
  settingRows,
  shellQuote,
  sortRows,
  toggleOption,
  validateSettingValue,
  valueText,
  withoutSecrets,
  type AppSettings,
} from "./model";

const d = (key: string, type: SettingDescriptor["type"], def: unknown, extra: Partial<SettingDescriptor> = {}): SettingDescriptor => ({
  key,
  flag: `--${key}`,
  label: key,
  type,
  default: def,
  ...extra,
});

const relay = appSettingsFrom(
  "relay",
  {
    settings: [
      d("enabled", "boolean", false, { group: "Outlets" }),
      d("webhookUrl", "text", "", { writeOnly: true, visibleWhen: { key: "enabled", equals: true } }),
      d("retries", "number", 3, { advanced: true, help: "How often to retry", min: 0, max: 9, integer: true }),
      d("statuses", "multi-enum", "", { options: ["queued", "running", "failed"] }),
    ],
  },
  { enabled: true, webhookUrl: "https://hooks.example/T0/secret", retries: null },
) as AppSettings;

test("a stored secret is replaced as it arrives", () => {
  expect(relay.values.webhookUrl).toBe("<redacted>");
  expect(JSON.stringify(relay)).not.toContain("secret");
});

test("visibleWhen follows a draft of the controlling setting before anything is saved", () => {
  const keys = (drafts: Record<string, unknown>) => settingRows([relay], drafts).map((r) => r.descriptor.key);
  expect(keys({})).toEqual(["enabled", "webhookUrl", "retries", "statuses"]);
  expect(keys({ "relay.enabled": false })).toEqual(["enabled", "retries", "statuses"]);
  // A hidden setting's draft counts for nothing.
  expect(appChanges([relay], { "relay.enabled": false, "relay.webhookUrl": "https://new" })[0]?.changes.map((c) => c.descriptor.key)).toEqual([
    "enabled",
  ]);
});

test("a null stored value counts as absent: the row shows the default and a draft of it is no change", () => {
  const retries = settingRows([relay], {}).find((r) => r.descriptor.key === "retries");
  expect(retries).toMatchObject({ value: 3, isDefault: true, group: "General" });
  expect(appChanges([relay], { "relay.retries": 3 })).toEqual([]);
});

test("multi-choice values compare as sets and are written in option order", () => {
  const statuses = relay.schema.settings[3] as SettingDescriptor;
  expect(toggleOption(statuses, "failed", "queued", true)).toBe("queued,failed");
  expect(toggleOption(statuses, "queued,failed", "failed", false)).toBe("queued");
  const app = { ...relay, values: { ...relay.values, statuses: "running,failed" } };
  expect(appChanges([app], { "relay.statuses": "failed,running" })).toEqual([]);
  expect(valueText(statuses, "")).toBe("none");
  expect(valueText(d("mode", "text", ""), { at: 1 })).toBe('{"at":1}');
});

test("filtering: advanced settings need the box unless a query finds them; the query searches help too", () => {
  const rows = settingRows([relay], {});
  const keys = (f: Partial<typeof defaultFilter>) => filterRows(rows, { ...defaultFilter, ...f }).map((r) => r.descriptor.key);
  expect(keys({})).not.toContain("retries");
  expect(keys({ showAdvanced: true })).toContain("retries");
  expect(keys({ query: " RETRY " })).toEqual(["retries"]);
  expect(keys({ nonDefaultOnly: true })).toEqual(["enabled", "webhookUrl"]);
  expect(keys({ group: "Outlets" })).toEqual(["enabled"]);
});

test("sorting by value orders digit runs numerically", () => {
  const app = appSettingsFrom("a", { settings: [d("x", "text", "item10"), d("y", "text", "item9"), d("z", "text", "item100")] }, {}) as AppSettings;
  const sorted = sortRows(settingRows([app], {}), { column: "value", direction: "asc" }).map((r) => r.value);
  expect(sorted).toEqual(["item9", "item10", "item100"]);
  expect(sortRows(settingRows([app], {}), null).map((r) => r.descriptor.key)).toEqual(["x", "y", "z"]);
});

const n = d("Slots", "number", 4, { min: 1, max: 16, integer: true });
test.each<[SettingDescriptor, string, string | null]>([
  [n, "", "Slots: '' is not a number"],
  [n, "abc", "Slots: 'abc' is not a number"],
  [n, "2.5", "Slots: must be a whole number"],
  [n, "0", "Slots: must be 1 or greater"],
  [n, "17", "Slots: must be 16 or less"],
  [n, "8", null],
  [d("On", "boolean", true), "yes", "On: must be 'true' or 'false'"],
  [d("Mode", "enum", "a", { options: ["a", "b"] }), "c", "Mode: must be one of a, b"],
  [d("Set", "multi-enum", "", { options: ["a", "b"] }), "a, ,x", "Set: 'x' is not one of a, b"],
  [d("Set", "multi-enum", "", { options: ["a", "b"] }), "", null],
  [d("Free", "text", ""), "anything at all", null],
  [d("Free", "text", ""), "x".repeat(32_001), "Free: is longer than 32000 characters, the most one setting can take"],
])("validate case %#", (descriptor, text, message) => {
  expect(validateSettingValue(descriptor, text)).toBe(message);
});

test.each([
  ["plain", "plain"],
  ["a,b:c/d@e=f+g-h.i", "a,b:c/d@e=f+g-h.i"],
  ["two words", "'two words'"],
  ["it's", "'it'\\''s'"],
  ["", "''"],
])("shellQuote(%j)", (text, quoted) => {
  expect(shellQuote(text)).toBe(quoted);
});

test("the command line and the value never show a secret", () => {
  const secret = relay.schema.settings[1] as SettingDescriptor;
  expect(settingCliLine("relay", secret, "hunter2")).toBe("orlim-relay settings set --webhookUrl <redacted>");
  expect(settingCliLine("orlim", d("mode", "text", ""), "a b")).toBe("orlim settings set --mode 'a b'");
  expect(valueText(secret, "hunter2")).toBe("<redacted>");
  expect(withoutSecrets("webhookUrl: 'hunter2' refused", [{ descriptor: secret, value: "hunter2" }])).toBe("webhookUrl: '<redacted>' refused");
});

test("every word of the command line is quoted, the flag a schema names included", () => {
  const hostile = d("ttl", "text", "", { flag: "--defaultTtlHours;touch${IFS}marker;#" });
  expect(settingCliLine("messaging", hostile, "x")).toBe("orlim-messaging settings set '--defaultTtlHours;touch${IFS}marker;#' x");
});

test("reports of other shapes are refused with a message", () => {
  expect(appSettingsFrom("x", { settings: {} }, {})).toBe("x settings describe printed an unrecognised report");
  expect(appSettingsFrom("x", { settings: [] }, [])).toBe("x settings get printed an unrecognised report");
});
