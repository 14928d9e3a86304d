// The pure rules of the gate panel: actions, the gate form's dependent
// options, the acknowledgement data and the receipts.
import type { GateFormField } from "../services/sequence/client";
import { isPullRequestUrl } from "../services/source-control";
import type { VariantSpec } from "./content-failure";
import { joinNotes, picksSummary, picksToAnswers, type AckQuestion, type Picks } from "./questions";
import { isPlainObject } from "./schema-rules";

export interface GateAction {
  label: string;
  variant?: "primary" | "default" | "danger";
  payload: unknown;
  textField?: string;
  textRequired?: boolean;
  picksField?: string;
}

export interface AckReceipt {
  kind: "success" | "warning";
  message: string;
}

export type Artifact =
  | { kind: "file"; path: string; label?: string; mediaType?: string }
  | { kind: "link"; url: string; label?: string }
  | { kind: "questions"; questions: AckQuestion[]; label?: string };

export const artifactSpec: VariantSpec = {
  label: "artifact",
  discriminant: "kind",
  variants: [
    {
      kind: "file",
      fields: [
        { name: "path", type: "string" },
        { name: "label", type: "string", optional: true },
        { name: "mediaType", type: "string", optional: true },
      ],
    },
    {
      kind: "link",
      fields: [
        { name: "url", type: "string" },
        { name: "label", type: "string", optional: true },
      ],
    },
    {
      kind: "questions",
      fields: [
        { name: "questions", type: "array" },
        { name: "label", type: "string", optional: true },
      ],
    },
  ],
};

const variants: readonly unknown[] = ["primary", "default", "danger"];

export function isGateAction(v: unknown): v is GateAction {
  return (
    isPlainObject(v) &&
    typeof v.label === "string" &&
    (v.variant === undefined || variants.includes(v.variant)) &&
    (v.textField === undefined || typeof v.textField === "string") &&
    (v.textRequired === undefined || typeof v.textRequired === "boolean") &&
    (v.picksField === undefined || typeof v.picksField === "string")
  );
}

/** The actions of a list that pass the guard; anything that is not a list gives none. */
export function gateActionsOf(value: unknown): GateAction[] {
  return Array.isArray(value) ? value.filter(isGateAction) : [];
}

/** The step run's own actions win, then the park message's, then the definition's. */
export function resolveActions(
  offered: readonly GateAction[] | null,
  payloadActions: readonly GateAction[],
  stepActions: readonly GateAction[] | null,
): readonly GateAction[] {
  if (offered && offered.length > 0) return offered;
  if (payloadActions.length > 0) return payloadActions;
  return stepActions ?? [];
}

export const takesFeedback = (a: GateAction) => a.textField !== undefined || a.picksField !== undefined;

/** Non-primary first, primary last, each group in its own order. */
export function orderActions(actions: readonly GateAction[]): GateAction[] {
  return [...actions.filter((a) => a.variant !== "primary"), ...actions.filter((a) => a.variant === "primary")];
}

export function quotedList(labels: readonly string[]): string {
  const quoted = labels.map((l) => `“${l}”`);
  if (quoted.length === 0) return "the feedback action";
  if (quoted.length === 1) return quoted[0] ?? "";
  return `${quoted.slice(0, -1).join(", ")} or ${quoted.at(-1)}`;
}

export function guidanceNote(actions: readonly GateAction[]): string | null {
  const required = actions.filter((a) => a.textRequired === true);
  if (required.length === 0) return null;
  const optional = actions.some((a) => a.textField !== undefined && a.textRequired !== true);
  return `${quotedList(required.map((a) => a.label))}${required.length === 1 ? " requires" : " require"} written guidance.${
    optional ? " Other actions accept optional guidance." : ""
  }`;
}

// The gate form

export type FormValue = string | number | boolean;
export type FormValues = Readonly<Record<string, FormValue>>;

const keyOf = (v: unknown): string => String(v);

export function initialFormValues(fields: readonly GateFormField[], defaults: Readonly<Record<string, unknown>> = {}): Record<string, FormValue> {
  const values: Record<string, FormValue> = {};
  for (const f of fields) {
    const given = f.default ?? defaults[f.key];
    if (typeof given === "string" || typeof given === "number" || typeof given === "boolean") values[f.key] = given;
  }
  return values;
}

export function availableOptions(field: GateFormField, values: FormValues): NonNullable<GateFormField["options"]> {
  const all = field.options ?? [];
  const by = field.optionsBy;
  if (!by) return all;
  const controlling = values[by.field];
  if (controlling === undefined) return all;
  const allowed = by.options[keyOf(controlling)];
  if (!Array.isArray(allowed)) return all;
  return all.filter((o) => allowed.some((a) => a === o.value));
}

export function dependentDefault(field: GateFormField, values: FormValues): FormValue | undefined {
  const by = field.optionsBy;
  if (!by || !by.defaults) return field.recommended;
  const controlling = values[by.field];
  if (controlling === undefined) return undefined;
  return Object.hasOwn(by.defaults, keyOf(controlling)) ? by.defaults[keyOf(controlling)] : undefined;
}

function setOrRemove(values: Record<string, FormValue>, key: string, value: FormValue | undefined) {
  if (value === undefined) delete values[key];
  else values[key] = value;
}

/** Untouched dependent fields follow their controlling field to its new default. */
export function applyDependentDefaults(fields: readonly GateFormField[], before: FormValues, after: FormValues): Record<string, FormValue> {
  const next: Record<string, FormValue> = { ...after };
  for (const f of fields) {
    const by = f.optionsBy;
    if (!by || before[by.field] === after[by.field]) continue;
    if (before[f.key] !== dependentDefault(f, before)) continue;
    setOrRemove(next, f.key, dependentDefault(f, after));
  }
  return next;
}

/** A dependent value no longer offered moves to its default when that is offered, else goes. */
export function fixDependentOptions(fields: readonly GateFormField[], values: FormValues): Record<string, FormValue> {
  const next: Record<string, FormValue> = { ...values };
  for (const f of fields) {
    if (!f.optionsBy || next[f.key] === undefined) continue;
    const offered = availableOptions(f, next);
    if (offered.some((o) => o.value === next[f.key])) continue;
    const fallback = dependentDefault(f, next);
    setOrRemove(next, f.key, fallback !== undefined && offered.some((o) => o.value === fallback) ? fallback : undefined);
  }
  return next;
}

/** What one control yields; undefined removes the key. */
export function coerceFieldInput(field: GateFormField, input: string | boolean, values: FormValues = {}): FormValue | undefined {
  switch (field.control) {
    case "toggle":
      return input === true;
    case "select": {
      const text = String(input);
      return availableOptions(field, values).find((o) => keyOf(o.value) === text)?.value ?? (field.options ?? []).find((o) => keyOf(o.value) === text)?.value;
    }
    case "number": {
      const text = String(input).trim();
      if (text === "") return undefined;
      const n = Number(text);
      return Number.isFinite(n) ? n : undefined;
    }
    case "text": {
      const text = String(input);
      return text === "" ? undefined : text;
    }
  }
}

/** One edit of the form: the new value, then the dependent fields follow. */
export function editFormValues(fields: readonly GateFormField[], before: FormValues, key: string, value: FormValue | undefined): Record<string, FormValue> {
  const after: Record<string, FormValue> = { ...before };
  setOrRemove(after, key, value);
  return fixDependentOptions(fields, applyDependentDefaults(fields, before, after));
}

// The acknowledgement

const asObject = (payload: unknown): Record<string, unknown> => (isPlainObject(payload) ? { ...payload } : {});

/** The form's non-blank values under the payload; the payload's own keys win. */
export function withFormValues(payload: unknown, values: FormValues): unknown {
  const kept: Record<string, FormValue> = {};
  for (const [key, value] of Object.entries(values)) {
    if (typeof value === "string") {
      if (value.trim() === "") continue;
      kept[key] = value.trim();
    } else kept[key] = value;
  }
  if (Object.keys(kept).length === 0) return payload;
  return { ...kept, ...asObject(payload) };
}

export type ActionData = { ok: true; data: unknown } | { ok: false; alert: string };

export function actionAckData(
  action: GateAction,
  input: { guidance: string; questions: readonly AckQuestion[]; picks: Picks; formValues: FormValues },
): ActionData {
  if (action.textRequired === true && input.guidance.trim() === "") return { ok: false, alert: `${action.label} requires written guidance` };
  let payload = action.payload;
  if (action.textField !== undefined) {
    const text = joinNotes(picksSummary(input.questions, input.picks), input.guidance);
    if (text !== "") payload = { ...asObject(payload), [action.textField]: text };
  }
  if (action.picksField !== undefined) {
    const rows = picksToAnswers(input.questions, input.picks);
    if (rows.length > 0) payload = { ...asObject(payload), [action.picksField]: rows };
  }
  return { ok: true, data: withFormValues(payload, input.formValues) };
}

export function ackReceipt(stepName: string, action: GateAction | null): AckReceipt {
  if (action === null) return { kind: "success", message: `Acked ${stepName}` };
  return { kind: action.variant === "danger" ? "warning" : "success", message: `Acked ${stepName}, ${action.label}` };
}

export const isMergeConfirmation = (a: GateAction) =>
  isPlainObject(a.payload) && Object.keys(a.payload).length === 1 && a.payload.merged === true;

// Artefacts

export function firstPullRequestLink(artifacts: readonly unknown[]): string | null {
  for (const a of artifacts)
    if (isPlainObject(a) && a.kind === "link" && typeof a.url === "string" && isPullRequestUrl(a.url)) return a.url;
  return null;
}

export function artifactTabLabel(artifact: unknown, position: number, refused: boolean): string {
  if (refused || !isPlainObject(artifact)) return `Unreadable artifact ${position + 1}`;
  if (typeof artifact.label === "string") return artifact.label;
  if (artifact.kind === "file" && typeof artifact.path === "string") return artifact.path.slice(artifact.path.lastIndexOf("/") + 1);
  if (artifact.kind === "link" && typeof artifact.url === "string") return artifact.url;
  return `Artifact ${position + 1}`;
}

export function isMarkdownArtifact(path: string, mediaType: string | undefined): boolean {
  return mediaType === "text/markdown" || path.toLowerCase().endsWith(".md");
}

export function isJsonArtifact(path: string, mediaType: string | undefined): boolean {
  return mediaType === "application/json" || path.toLowerCase().endsWith(".json");
}

// Files of the Orlim home that hold credentials, and the setup answers file:
// never shown, whatever the file-system scope would allow.
const credentialNames = [/^daemon-token$/i, /^orlim-setup-answers-.*\.json$/i];
const homeCredentialNames = [/token/i, /secret/i, /credential/i, /\.(?:key|pem|p12|pfx)$/i, /^\.env/i, /^auth[^/]*\.json$/i];

function normalise(path: string): string {
  const slashed = path.replaceAll("\\", "/");
  const out: string[] = [];
  for (const part of slashed.split("/")) {
    if (part === "..") out.pop();
    else if (part !== "." && part !== "") out.push(part);
  }
  return (slashed.startsWith("/") ? "/" : "") + out.join("/");
}

/** What stands in for a credential file, named by its path or refused by the native read. */
export const credentialRefusal = "this file is not shown";

// The native read refuses a file whose resolved target is a credential (a link to one) with this text.
export function isCredentialReadRefusal(message: string): boolean {
  return message.startsWith("refusing to read a credential file");
}

export function isCredentialPath(path: string, orlimHome: string | null): boolean {
  const normal = normalise(path);
  const name = normal.slice(normal.lastIndexOf("/") + 1);
  if (credentialNames.some((p) => p.test(name))) return true;
  if (orlimHome === null) return false;
  const home = normalise(orlimHome).toLowerCase();
  const inHome = normal.toLowerCase().startsWith(`${home}/`);
  return inHome && homeCredentialNames.some((p) => p.test(name));
}
