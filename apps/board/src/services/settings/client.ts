// The one client of the "settings" subcommands every app with settings answers.
import { parseLastJsonLine } from "../../bridge/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { splitMultiEnum } from "../../utils/multi-enum";
import { refuseFlags } from "../../cli/operands";
import { cliRunner, exitFailureText, stderrOrExitText } from "../runner";

export const settingsApps = ["orlim", "dispatch", "worker", "usage", "sequence", "deputy", "janitor", "relay", "messaging"] as const;
export type SettingsApp = (typeof settingsApps)[number];

export type SettingType = "number" | "boolean" | "enum" | "multi-enum" | "text";

export interface SettingDescriptor {
  key: string;
  flag: string;
  label: string;
  type: SettingType;
  default: unknown;
  group?: string;
  help?: string;
  advanced?: boolean;
  options?: string[];
  optionLabels?: Record<string, string>;
  min?: number;
  max?: number;
  step?: number;
  integer?: boolean;
  // Secrets: the value is sent to the program and never shown, logged or reported.
  writeOnly?: boolean;
  visibleWhen?: { key: string; equals: unknown };
}

export interface SettingsSchema {
  settings: SettingDescriptor[];
}

export type SettingsValues = Record<string, unknown>;

export interface SettingChange {
  descriptor: SettingDescriptor;
  value: unknown;
}

export interface SettingsSetResult {
  warning: string | null;
}

async function settingsRead(app: string, verb: "describe" | "get"): Promise<Result<unknown>> {
  const run = await cliRunner().runCli(app, ["settings", verb]);
  if (run.code !== 0) return failWith(exitFailureText(`${app} settings ${verb}`, run));
  return parseLastJsonLine(run.stdout);
}

/** The schema as printed; the settings form checks what it reads. */
export function settingsDescribe(app: string): Promise<Result<SettingsSchema>> {
  return settingsRead(app, "describe") as Promise<Result<SettingsSchema>>;
}

export function settingsGet(app: string): Promise<Result<SettingsValues>> {
  return settingsRead(app, "get") as Promise<Result<SettingsValues>>;
}

/** A value as the program takes it on its command line. */
export function settingValueText(value: unknown): string {
  if (Array.isArray(value)) return value.map(settingValueText).join(",");
  if (value === null || value === undefined) return "";
  // A member of a shape the schema does not name is shown as what it is, never "[object Object]".
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

const restartMarker = "settings set: ";
const notRestarted = "the services were not restarted";

/** The warning of an exit 69: the program's own reason, after its last marker line. */
export function notRestartedWarning(stderr: string): string {
  const text = stderr.trim();
  // Trimming may take the marker's own space from a last line with no reason after it.
  const marked = [...`${text} `.matchAll(/^settings set: /gm)].at(-1);
  if (marked) return text.slice(marked.index + restartMarker.length).replace(/\r?\n/g, " ").trim() || notRestarted;
  return text.split(/\r?\n/).at(-1)?.trim() || notRestarted;
}

/** Stores all of one app's changes in one run. */
export async function settingsSet(app: string, changes: readonly SettingChange[]): Promise<Result<SettingsSetResult>> {
  const refused = refuseFlags(changes.map((c) => c.descriptor.flag));
  if (refused) return refused;
  const args = ["settings", "set"];
  for (const change of changes) args.push(change.descriptor.flag, settingValueText(change.value));
  const run = await cliRunner().runCli(app, args);
  if (run.code === 0) return ok({ warning: null });
  if (run.code === 69) return ok({ warning: notRestartedWarning(run.stderr) });
  return failWith(stderrOrExitText(`${app} settings set`, run));
}

const valueOf = (values: SettingsValues, descriptor: SettingDescriptor): unknown =>
  Object.hasOwn(values, descriptor.key) && values[descriptor.key] !== undefined ? values[descriptor.key] : descriptor.default;

// A multi-choice value as the set of its choices, whether it came as a list or as "a,b".
function choiceSet(value: unknown): Set<string> | null {
  if (Array.isArray(value)) return new Set(value.map(String));
  if (typeof value === "string") return new Set(splitMultiEnum(value));
  return null;
}

function sameValue(descriptor: SettingDescriptor, a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (descriptor.type !== "multi-enum") return false;
  // The order of the choices means nothing, and a list never equals itself by identity.
  const left = choiceSet(a);
  const right = choiceSet(b);
  if (!left || !right || left.size !== right.size) return false;
  return [...left].every((choice) => right.has(choice));
}

/** The descriptors, in schema order, whose draft differs from what is stored. */
export function changedSettings(schema: SettingsSchema, stored: SettingsValues, drafts: SettingsValues): SettingChange[] {
  const changes: SettingChange[] = [];
  for (const descriptor of schema.settings) {
    const draft = valueOf(drafts, descriptor);
    if (!sameValue(descriptor, valueOf(stored, descriptor), draft)) changes.push({ descriptor, value: draft });
  }
  return changes;
}
