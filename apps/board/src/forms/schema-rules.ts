// The pure half of the schema form: defaults, visibility, requirement and
// the cleaning every emitted object goes through.

export type SchemaNode = Record<string, unknown>;

export interface FieldCondition {
  field: string;
  isSet?: boolean;
  oneOf?: unknown[];
  equals?: unknown;
}

export interface SchemaRuleOptions {
  defaultProjectId?: string;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export const nodeOf = (value: unknown): SchemaNode => (isPlainObject(value) ? value : {});

// Keys come from reports and the operator: "constructor", "toString" or "__proto__"
// are names like any other, so objects are read and written by their own keys only.

/** The value under the object's own key, never one it inherits. */
export const ownValue = (object: Record<string, unknown>, key: string): unknown => (Object.hasOwn(object, key) ? object[key] : undefined);

/** Sets an own key, "__proto__" included (a plain assignment would set the prototype). */
export function setOwn(object: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The schema's properties by name, in an object with no prototype, so `in` and look-ups see only them. */
export function propertiesOf(node: SchemaNode): Record<string, SchemaNode> {
  const out: Record<string, SchemaNode> = Object.create(null) as Record<string, SchemaNode>;
  if (!isPlainObject(node.properties)) return out;
  for (const [key, child] of Object.entries(node.properties)) setOwn(out, key, nodeOf(child));
  return out;
}

export const isFixed = (node: SchemaNode): boolean => isPlainObject(node["x-fixed"]);
export const fixedValue = (node: SchemaNode): unknown => (isPlainObject(node["x-fixed"]) ? node["x-fixed"].value : undefined);

export function isValueSet(value: unknown): boolean {
  if (value === null || value === undefined || value === "") return false;
  if (Array.isArray(value)) return value.length > 0;
  return true;
}

const stringForm = (value: unknown): string => (typeof value === "string" ? value : JSON.stringify(value) ?? String(value));

function conditionsOf(node: SchemaNode, keyword: string): FieldCondition[] | null {
  const list = node[keyword];
  if (!Array.isArray(list)) return null;
  return list.filter((c): c is FieldCondition => isPlainObject(c) && typeof c.field === "string");
}

export function conditionHolds(condition: FieldCondition, value: unknown): boolean {
  if (typeof condition.isSet === "boolean") return isValueSet(value) === condition.isSet;
  if (value === null || value === undefined) return false;
  if (Array.isArray(condition.oneOf)) return condition.oneOf.some((member) => stringForm(member) === stringForm(value));
  if ("equals" in condition) return stringForm(condition.equals) === stringForm(value);
  return false;
}

export function isFieldVisible(node: SchemaNode, object: Record<string, unknown>): boolean {
  const conditions = conditionsOf(node, "x-visible-when");
  if (conditions === null) return true;
  return conditions.every((c) => conditionHolds(c, ownValue(object, c.field)));
}

/** The keys that stay visible once hiding a field has removed its value, solved to a fixed point. */
export function visibleKeys(properties: Record<string, SchemaNode>, value: Record<string, unknown>): Set<string> {
  const named = Object.keys(properties);
  let visible = new Set(named);
  for (let pass = 0; pass < Math.max(1, named.length); pass++) {
    const restricted: Record<string, unknown> = {};
    for (const [key, v] of Object.entries(value)) {
      const node = ownValue(properties, key) as SchemaNode | undefined;
      if (node === undefined || (visible.has(key) && !isFixed(node))) setOwn(restricted, key, v);
    }
    const kept = new Set([...visible].filter((key) => isFieldVisible(nodeOf(ownValue(properties, key)), restricted)));
    const settled = kept.size === visible.size;
    visible = kept;
    if (settled) break;
  }
  return visible;
}

export function isFieldRequired(
  key: string,
  node: SchemaNode,
  parent: SchemaNode,
  object: Record<string, unknown>,
  properties: Record<string, SchemaNode> = propertiesOf(parent),
): boolean {
  if (Array.isArray(parent.required) && parent.required.includes(key)) return true;
  const conditions = conditionsOf(node, "x-required-when");
  if (conditions === null) return false;
  return conditions.every((c) => {
    const own = ownValue(object, c.field);
    return conditionHolds(c, own === undefined ? fixedValue(nodeOf(ownValue(properties, c.field))) : own);
  });
}

/** The value the form may emit for an object with these properties. */
export function applySchemaRules(
  properties: Record<string, SchemaNode>,
  value: Record<string, unknown>,
  options: SchemaRuleOptions = {},
): Record<string, unknown> {
  const visible = visibleKeys(properties, value);
  const out: Record<string, unknown> = {};
  for (const [key, node] of Object.entries(properties)) {
    if (!visible.has(key) || isFixed(node)) continue;
    const v = ownValue(value, key);
    if (node.format === "project-id" && (v === undefined || v === "")) {
      if (typeof options.defaultProjectId === "string" && options.defaultProjectId !== "") setOwn(out, key, options.defaultProjectId);
      continue;
    }
    if (v === undefined) continue;
    setOwn(out, key, isPlainObject(node.properties) && isPlainObject(v) ? applySchemaRules(propertiesOf(node), v, options) : v);
  }
  for (const [key, v] of Object.entries(value)) if (!Object.hasOwn(properties, key)) setOwn(out, key, v);
  return out;
}

export function schemaDefaultValue(schema: unknown, options: SchemaRuleOptions = {}): unknown {
  const node = nodeOf(schema);
  if ("default" in node) return node.default;
  if (node.type === "object") {
    const properties = propertiesOf(node);
    const required = Array.isArray(node.required) ? node.required : [];
    const out: Record<string, unknown> = {};
    for (const [key, child] of Object.entries(properties)) {
      const v = schemaDefaultValue(child, options);
      if (v === undefined) continue;
      if (isPlainObject(v) && Object.keys(v).length === 0 && !required.includes(key) && !("default" in child)) continue;
      setOwn(out, key, v);
    }
    return applySchemaRules(properties, out, options);
  }
  if (node.type === "boolean") return false;
  return undefined;
}

// Harness-model values: "<harness>" or "<harness>:<model>", split at the first colon.

export function parseHarnessModel(value: unknown): { harness: string; model: string } {
  if (typeof value !== "string" || value === "") return { harness: "", model: "" };
  const at = value.indexOf(":");
  return at < 0 ? { harness: value, model: "" } : { harness: value.slice(0, at), model: value.slice(at + 1) };
}

export const joinHarnessModel = (harness: string, model: string): string => (model === "" ? harness : `${harness}:${model}`);

export const enumStrings = (node: SchemaNode): string[] =>
  Array.isArray(node.enum) ? node.enum.filter((e): e is string => typeof e === "string") : [];

export function harnessesOf(entries: readonly string[], available?: readonly string[]): string[] {
  const seen: string[] = [];
  for (const entry of entries) {
    const { harness } = parseHarnessModel(entry);
    if (harness !== "" && !seen.includes(harness)) seen.push(harness);
  }
  return available ? seen.filter((h) => available.includes(h)) : seen;
}

export function modelsOf(entries: readonly string[], harness: string): string[] {
  const models: string[] = [];
  for (const entry of entries) {
    const parsed = parseHarnessModel(entry);
    if (parsed.harness === harness && parsed.model !== "" && !models.includes(parsed.model)) models.push(parsed.model);
  }
  return models;
}

/** The "All roles" bar's candidate for one field: harness with model when the field offers it, else the bare harness. */
export function allRolesCandidate(entries: readonly string[], harness: string, model: string): string | null {
  const candidate = model !== "" && modelsOf(entries, harness).includes(model) ? joinHarnessModel(harness, model) : harness;
  return entries.includes(candidate) ? candidate : null;
}
