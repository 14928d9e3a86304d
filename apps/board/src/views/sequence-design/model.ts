// Pure rules of the sequence designer: scopes, drafts, names, permissions.
import { parse } from "yaml";
import type { ContextId } from "../../contexts/types";
import type { SpecScope } from "../../services/sequence/design";
import type { SequenceSpec } from "../../services/sequence/records";

export type { SpecScope } from "../../services/sequence/design";
export { scopeArgs, scopeRunOptions } from "../../services/sequence/design";

/** The editor's buffer over one sequence's YAML source. */
export interface EditorDraft {
  name: string;
  scope: SpecScope;
  text: string;
  savedText: string;
}

export const isDirty = (draft: EditorDraft): boolean => draft.text !== draft.savedText;

export type EditPermission = { allowed: true } | { allowed: false; reason: string };

/** The origin a catalogue row reports; only the members read here are typed. */
export interface SpecOrigin {
  kind?: unknown;
  path?: unknown;
  projectId?: unknown;
  projectSlug?: unknown;
}

export const originOf = (spec: SequenceSpec): SpecOrigin | null =>
  typeof spec.origin === "object" && spec.origin !== null ? (spec.origin as SpecOrigin) : null;

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

export function scopeOfOrigin(origin: SpecOrigin | null, contextId?: ContextId): SpecScope {
  const projectId = text(origin?.projectId);
  if (origin?.kind !== "project" || projectId === null) return { kind: "global" };
  return contextId != null ? { kind: "project", projectId, contextId } : { kind: "project", projectId };
}

export function specRowKey(spec: SequenceSpec): string {
  const origin = originOf(spec);
  if (origin?.kind === "project") return `project:${text(origin.projectId) ?? ""}:${spec.name}`;
  return `${text(origin?.kind) ?? "unknown"}:${spec.name}`;
}

export const scopeRowKey = ({ name, scope }: { name: string; scope: SpecScope }): string =>
  scope.kind === "project" ? `project:${scope.projectId}:${name}` : `global:${name}`;

export const sameScope = (a: SpecScope, b: SpecScope): boolean =>
  a.kind === b.kind && (a.kind === "global" || (b.kind === "project" && a.projectId === b.projectId));

// Names

export const SEQUENCE_NAME_PATTERN = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

export function validateSequenceName(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "A name is required.";
  if (!SEQUENCE_NAME_PATTERN.test(trimmed))
    return "A name may hold letters, digits, '.', '_' and '-', starting with a letter or digit.";
  return null;
}

export function newSequenceTemplate(name: string, description: string): string {
  const about = description.trim();
  const lines = [
    `# ${name}`,
    "#",
    "# A declarative sequence: pure data, no executable code. The full format is in",
    "# docs/sequence-authoring.md (and in the /orlim-sequence-authoring skill).",
    "#",
    "# Each step names the step it routes to on each outcome; 'null' ends the run.",
    `name: ${name}`,
    "version: 1",
    ...(about === "" ? [] : [`description: ${JSON.stringify(about)}`]),
    "entry: draft",
    "input:",
    "  topic: string",
    "steps:",
    "  draft:",
    "    kind: worker",
    "    prompt: Work on {{input.topic}}, then summarise what changed.",
    "    # Both keys are required on a worker step: no job can be dispatched without",
    "    # a harness to run it and an orientation to run it as.",
    "    payload:",
    "      llm: {model: default}",
    "      agent: {orientation: implementer}",
    "    on: {success: null}",
  ];
  return lines.map((line) => `${line}\n`).join("");
}

/** The trimmed top-level `name:` of a YAML text; empty when it does not parse or is not a text. */
export function yamlNameOf(source: string): string {
  try {
    const value: unknown = parse(source);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return "";
    const name = (value as Record<string, unknown>).name;
    return typeof name === "string" ? name.trim() : "";
  } catch {
    return "";
  }
}

// Staged file names in the program's messages

const stagedPath = /\S*orlim-sequence-[0-9A-Fa-f-]+\.txt/g;

/** The message with every staged file path replaced by the sequence's name, trailing blanks removed. */
export const stripStagedPaths = (message: string, name: string): string => message.replace(stagedPath, () => name).trimEnd();

// Permissions

export const isBuiltin = (spec: SequenceSpec): boolean => originOf(spec)?.kind === "builtin";
export const isSystem = (spec: SequenceSpec): boolean => spec.owner === "system";

export function editPermission(spec: SequenceSpec): EditPermission {
  if (isBuiltin(spec))
    return { allowed: false, reason: `'${spec.name}' is a built-in sequence: it is code-defined and has no YAML source to edit.` };
  if (isSystem(spec))
    return {
      allowed: false,
      reason: `'${spec.name}' declares owner: system. It is machinery a orlim maintenance job starts, so the CLI refuses to edit it. Remove its 'owner: system' line by hand to take it over.`,
    };
  return { allowed: true };
}

export function deletePermission(spec: SequenceSpec): EditPermission {
  if (isBuiltin(spec))
    return { allowed: false, reason: `'${spec.name}' is a built-in sequence: it is code-defined and has no file to remove.` };
  if (isSystem(spec))
    return {
      allowed: false,
      reason: `'${spec.name}' declares owner: system. It is machinery a orlim maintenance job starts, so the CLI refuses to delete it.`,
    };
  return { allowed: true };
}

export function clonePermission(spec: SequenceSpec): EditPermission {
  if (isBuiltin(spec))
    return {
      allowed: false,
      reason: `'${spec.name}' is a built-in sequence and there is nothing to copy: orlim cannot yet emit a built-in as YAML.`,
    };
  return { allowed: true };
}

// Origin texts

export function originLabel(spec: SequenceSpec): string {
  const origin = originOf(spec);
  if (origin?.kind === "builtin") return "built-in";
  if (origin?.kind === "global") return "global";
  if (origin?.kind === "project") return text(origin.projectSlug) ?? text(origin.projectId) ?? "unknown";
  return "unknown";
}

export function originPath(spec: SequenceSpec): string | null {
  const origin = originOf(spec);
  return origin?.kind === "global" || origin?.kind === "project" ? text(origin.path) : null;
}

export function originDir(spec: SequenceSpec): string | null {
  const path = originPath(spec);
  if (path === null) return null;
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : null;
}

// The catalogue

/** Built-in sequences last, the rest by name. */
export function compareCatalogRows(a: SequenceSpec, b: SequenceSpec): number {
  const builtin = Number(isBuiltin(a)) - Number(isBuiltin(b));
  return builtin !== 0 ? builtin : a.name.localeCompare(b.name);
}

export const isFork = (spec: SequenceSpec, shadowed: ReadonlySet<string>): boolean =>
  shadowed.has(spec.name) && !isBuiltin(spec);

/** The names a new file would shadow: the built-in rows and the names already shadowed. */
export function builtinNames(specs: readonly SequenceSpec[], shadowed: ReadonlySet<string>): Set<string> {
  return new Set([...specs.filter(isBuiltin).map((s) => s.name), ...shadowed]);
}

export function firstLine(value: unknown): string {
  return typeof value === "string" ? (value.split(/\r?\n/)[0] ?? "") : "";
}

export const stepCount = (spec: SequenceSpec): number => spec.steps.length;

/** A draft's name as shown: its own name, or "unnamed draft" while its text names none. */
export const shownDraftName = (name: string): string => (name.trim() === "" ? "unnamed draft" : name);

/** A name for messages about a draft: its own name, or "this draft". */
export const draftLabel = (name: string): string => (name.trim() === "" ? "this draft" : name.trim());

/** A validation's verdict (null: compiles) with the text it was given. */
export interface TextVerdict {
  text: string;
  message: string | null;
}

/** The verdict as it applies to the text shown: none for another text, so an edit takes the mark and the message away. */
export const verdictFor = (verdict: TextVerdict | null, shown: string | null): TextVerdict | null =>
  verdict !== null && shown !== null && verdict.text === shown ? verdict : null;
