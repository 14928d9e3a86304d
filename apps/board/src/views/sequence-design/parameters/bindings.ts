// Reads and rewrites the run-input bindings of a sequence's YAML text.
import {
  Document,
  isMap,
  isNode,
  isScalar,
  parseDocument,
  visit,
  YAMLMap,
  type Node,
  type Pair,
  type Scalar,
  type ToStringOptions,
} from "yaml";
import { failWith, ok, type Result } from "../../../bridge/result";
import { isPlainObject } from "../../../forms";

export type BindingMode = "ask" | "default" | "fixed";

export type InputBinding = { mode: "ask" } | { mode: "default"; value: unknown } | { mode: "fixed"; value: unknown };

export const BINDING_MODES: readonly { mode: BindingMode; label: string; hint: string }[] = [
  { mode: "ask", label: "Ask at run time", hint: "The run form asks for this every time." },
  { mode: "default", label: "Default", hint: "Prefilled in the run form, and still the operator’s to change." },
  {
    mode: "fixed",
    label: "Fixed",
    hint: "Bound by the sequence. Never asked for, and supplying it at run time is an error.",
  },
];

export type PropertySchema = Record<string, unknown>;

export function schemaFieldEntries(schema: unknown): [string, PropertySchema][] {
  if (!isPlainObject(schema) || !isPlainObject(schema.properties)) return [];
  return Object.entries(schema.properties).filter((entry): entry is [string, PropertySchema] => isPlainObject(entry[1]));
}

export interface InputEntry {
  rawKey: string;
  field: string;
  value: unknown;
}

const withoutMark = (key: string): string => (key.endsWith("?") ? key.slice(0, -1) : key);

function inputMapOf(doc: Document.Parsed): YAMLMap<unknown, unknown> | null {
  if (!isMap(doc.contents)) return null;
  const input = doc.contents.get("input", true);
  return isMap(input) ? input : null;
}

type ScalarPair = Pair<Scalar, unknown>;

const scalarPairs = (map: YAMLMap<unknown, unknown>): ScalarPair[] =>
  map.items.filter((pair): pair is ScalarPair => isScalar(pair.key));

const rawKeyOf = (pair: ScalarPair): string => String(pair.key.value);

function entriesOf(doc: Document.Parsed): InputEntry[] {
  const input = inputMapOf(doc);
  if (input === null) return [];
  return scalarPairs(input).map((pair) => ({ rawKey: rawKeyOf(pair), field: withoutMark(rawKeyOf(pair)), value: pair.value }));
}

export function inputEntries(text: string): InputEntry[] {
  return entriesOf(parseDocument(text));
}

function bindingOf(value: unknown, doc: Document.Parsed): InputBinding {
  if (!isMap(value)) return { mode: "ask" };
  for (const mode of ["fixed", "default"] as const) {
    if (value.has(mode)) return { mode, value: jsonOf(value.get(mode, true), doc) };
  }
  return { mode: "ask" };
}

// Aliases resolve against the document; a runaway alias chain reads as null.
function jsonOf(node: unknown, doc: Document.Parsed): unknown {
  if (!isNode(node)) return node ?? null;
  try {
    return node.toJS(doc) ?? null;
  } catch {
    return null;
  }
}

export function inputBindings(text: string): ReadonlyMap<string, InputBinding> {
  const doc = parseDocument(text);
  const out = new Map<string, InputBinding>();
  for (const entry of entriesOf(doc)) out.set(entry.field, bindingOf(entry.value, doc));
  return out;
}

export function optionalInputFields(text: string): ReadonlySet<string> {
  return new Set(
    inputEntries(text)
      .filter((entry) => entry.rawKey.endsWith("?"))
      .map((entry) => entry.field),
  );
}

export function bindingDefaultValue(schema: PropertySchema): unknown {
  if ("default" in schema) return schema.default;
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return schema.enum[0];
  switch (schema.type) {
    case "number":
    case "integer":
      return 0;
    case "boolean":
      return false;
    case "array":
      return [];
    case "object":
      return {};
    default:
      return "";
  }
}

/** The binding after choosing a mode: a value carries over, and coming from "ask" it starts from the schema. */
export function withMode(current: InputBinding, mode: BindingMode, schema: PropertySchema): InputBinding {
  if (mode === "ask") return { mode };
  return { mode, value: current.mode === "ask" ? bindingDefaultValue(schema) : current.value };
}

export function valueSchemaOf(schema: PropertySchema): PropertySchema {
  const { "x-fixed": _fixed, "x-visible-when": _visible, ...rest } = schema;
  return rest;
}

const renderOptions: ToStringOptions = { lineWidth: 0, flowCollectionPadding: false };

/**
 * Rewrites one field's binding. The edit is made on the document model; the
 * text that comes back is the original with only that field's region
 * replaced, so the rest of the file keeps its bytes. When that splice does not
 * read back as the edited document, the whole document is serialised instead.
 */
export function setInputBinding(text: string, field: string, binding: InputBinding): Result<string> {
  const doc = parseDocument(text);
  const first = doc.errors[0];
  if (first !== undefined) return failWith(`the buffer is not valid YAML, ${first.message}`);
  const input = inputMapOf(doc);
  if (input === null) return failWith("this sequence declares no top-level input: map to amend");
  const pairs = scalarPairs(input);
  const pair = pairs.find((p) => rawKeyOf(p) === field) ?? pairs.find((p) => rawKeyOf(p) === `${field}?`);
  if (pair === undefined) return failWith(`the buffer's input: map declares no field '${field}'`);
  const key = rawKeyOf(pair);
  const original = pair.value;
  if (!isMap(original) && !isScalar(original))
    return failWith(`the buffer's input field '${key}' is not a type this form can amend`);

  const splice = new Splice(text);
  const members = isMap(original) ? [...original.items] : [];
  let target: YAMLMap<unknown, unknown>;
  if (isMap(original)) {
    target = original;
  } else {
    target = new YAMLMap(doc.schema);
    target.flow = true;
    target.items.push(doc.createPair("type", shorthandType(original)));
    target.commentBefore = original.commentBefore;
    target.comment = original.comment;
    pair.value = target;
  }
  const removed = target.items.filter((p) => isScalar(p.key) && (p.key.value === "fixed" || p.key.value === "default"));
  target.items = target.items.filter((p) => !removed.includes(p));
  const added = binding.mode === "ask" ? null : doc.createPair(binding.mode, binding.value ?? null);
  if (added !== null) {
    if (target.flow || input.flow) quoteMultiLine(added);
    target.items.push(added);
  }

  if (binding.mode === "fixed" && key.endsWith("?")) {
    const renamed = pair.key.clone() as Scalar;
    renamed.value = field;
    splice.replace(pair.key.range, renderInline(renamed));
    pair.key = renamed;
  }
  if (isMap(original) && !original.flow && !input.flow) spliceBlockMembers(splice, pair, original, members, removed, added);
  else if (isMap(original)) splice.replace(original.range, renderInline(target));
  else splice.replace(shorthandRange(text, pair, original), renderInline(target));

  const edited = splice.apply();
  if (edited !== null && readsAs(edited, doc)) return ok(edited);
  return ok(doc.toString(renderOptions));
}

// Inside braces a multi-line text would be folded across lines; quoted, it stays on one.
function quoteMultiLine(pair: Pair<unknown, unknown>) {
  visit(pair.value as Node, {
    Scalar(_, node) {
      if (typeof node.value === "string" && node.value.includes("\n")) node.type = "QUOTE_DOUBLE";
    },
  });
}

// A copy of a node without what stays in the source around its span: the
// comments, the blank line before it, and its tag and anchor, which the
// source writes before the span starts.
function detached<T extends Node>(node: T): T {
  const copy = node.clone() as T;
  copy.commentBefore = undefined;
  copy.comment = undefined;
  copy.spaceBefore = undefined;
  copy.tag = undefined;
  copy.anchor = undefined;
  return copy;
}

// The shorthand moves inside the new map with its own tag and anchor; an empty
// one is written as null rather than as nothing.
function shorthandType(scalar: Scalar): Scalar {
  const copy = scalar.clone() as Scalar;
  copy.commentBefore = undefined;
  copy.comment = undefined;
  copy.spaceBefore = undefined;
  if (copy.source === "") copy.source = undefined;
  return copy;
}

// A shorthand's span, widened to take in a tag or anchor written before it.
function shorthandRange(text: string, pair: ScalarPair, scalar: Scalar): [number, number] | null {
  const [from, to] = scalar.range ?? [];
  const keyEnd = pair.key.range?.[1];
  if (from === undefined || to === undefined || keyEnd === undefined) return null;
  if (scalar.tag === undefined && scalar.anchor === undefined) return [from, to];
  const lead = /^[ \t]*:[ \t]*(?=(?:[!&]\S*[ \t]+)+$)/.exec(text.slice(keyEnd, from));
  return lead === null ? null : [keyEnd + lead[0].length, to];
}

function renderInline(node: Node): string {
  return new Document(detached(node)).toString(renderOptions).replace(/\n$/, "");
}

/**
 * Drops the removed members' lines from a block map and writes the new
 * member after its last remaining one, at the map's own indentation.
 */
function spliceBlockMembers(
  splice: Splice,
  field: ScalarPair,
  map: YAMLMap<unknown, unknown>,
  members: Pair<unknown, unknown>[],
  removed: Pair<unknown, unknown>[],
  added: Pair<unknown, unknown> | null,
) {
  const [start, end] = map.range ?? [0, 0];
  const kept = members.filter((pair) => !removed.includes(pair));
  if (kept.length === 0 && added === null) {
    splice.replace([start, end], "{}");
    return;
  }
  for (const pair of removed) {
    const range = pairRange(pair);
    if (range === null) return splice.fail();
    splice.replace([splice.lineStart(range[0]), range[1]], "");
  }
  if (added === null) return;
  const last = kept[kept.length - 1];
  const anchor = last === undefined ? pairRange(removed[0]!)?.[0] : pairRange(last)?.[1];
  if (anchor === undefined) return splice.fail();
  const at = last === undefined ? splice.lineStart(anchor) : anchor;
  const block = new YAMLMap(map.schema);
  block.items.push(added);
  const column = start - splice.lineStart(start);
  const step = column - ((field.key.range?.[0] ?? 0) - splice.lineStart(field.key.range?.[0] ?? 0));
  const indent = " ".repeat(column);
  const lines = new Document(block).toString({ ...renderOptions, indent: step > 0 ? step : 2 }).replace(/\n$/, "").split("\n");
  const member = lines.map((line) => (line === "" ? line : indent + line)).join("\n");
  splice.insert(at, member);
}

// From the key to the end of the value node, its trailing comment and line end included.
function pairRange(pair: Pair<unknown, unknown>): [number, number] | null {
  const keyRange = isNode(pair.key) ? pair.key.range : null;
  if (!keyRange) return null;
  const valueRange = isNode(pair.value) ? pair.value.range : null;
  return [keyRange[0], valueRange ? valueRange[2] : keyRange[2]];
}

function readsAs(edited: string, doc: Document.Parsed): boolean {
  const reread = parseDocument(edited);
  if (reread.errors.length > 0) return false;
  try {
    return JSON.stringify(reread.toJS()) === JSON.stringify(doc.toJS());
  } catch {
    return false;
  }
}

/** Edits to the original text, applied from the end so earlier offsets stay valid. */
class Splice {
  private readonly edits: { from: number; to: number; text: string }[] = [];
  private failed = false;
  private readonly newline: string;

  constructor(private readonly source: string) {
    this.newline = source.includes("\r\n") ? "\r\n" : "\n";
  }

  fail() {
    this.failed = true;
  }

  lineStart(offset: number): number {
    return this.source.lastIndexOf("\n", offset - 1) + 1;
  }

  /** Replaces a node's value span; a span that ended a line still does. */
  replace(range: readonly number[] | null | undefined, text: string) {
    if (!range) return this.fail();
    const [from, to] = range as [number, number];
    const endedLine = this.source.slice(from, to).endsWith("\n");
    const body = endedLine && text !== "" && !text.endsWith("\n") ? `${text}\n` : text;
    this.edits.push({ from, to, text: body });
  }

  /** Inserts whole lines at a line start. */
  insert(at: number, lines: string) {
    const lead = at > 0 && this.source[at - 1] !== "\n" ? "\n" : "";
    this.edits.push({ from: at, to: at, text: `${lead}${lines}\n` });
  }

  apply(): string | null {
    if (this.failed) return null;
    const edits = [...this.edits].sort((a, b) => b.from - a.from || b.to - a.to);
    for (let i = 1; i < edits.length; i++) if (edits[i]!.to > edits[i - 1]!.from) return null;
    let out = this.source;
    for (const edit of edits) out = out.slice(0, edit.from) + edit.text.replace(/\r?\n/g, this.newline) + out.slice(edit.to);
    return out;
  }
}
