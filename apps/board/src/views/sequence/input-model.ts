// The run input form's first value and its raw-mode failure note.
import { applySchemaRules, isPlainObject, propertiesOf, schemaDefaultValue, type SchemaNode } from "../../forms/schema-rules";
import type { SequenceSpec } from "../../services/sequence/records";

export function inputObjectSchema(spec: SequenceSpec | null): SchemaNode | null {
  const schema = spec?.inputJsonSchema;
  if (!isPlainObject(schema) || schema.type !== "object") return null;
  return Object.keys(propertiesOf(schema)).length > 0 ? schema : null;
}

/** The form's first value: the schema's default with the seed's members over it; without a schema, the seed itself. */
export function initialRunInput(schema: SchemaNode | null, options: { defaultProjectId?: string }, seed?: unknown): unknown {
  const base = schema === null ? {} : schemaDefaultValue(schema, options);
  if (seed === undefined || !isPlainObject(base)) return base;
  if (schema === null) return isPlainObject(seed) ? { ...base, ...seed } : seed;
  if (!isPlainObject(seed)) return base;
  const properties = propertiesOf(schema);
  const kept = Object.fromEntries(Object.entries(seed).filter(([key]) => key in properties));
  return applySchemaRules(properties, { ...base, ...kept }, options);
}

export function expectedInputShape(schema: SchemaNode | null): string {
  const entries = Object.entries(schema === null ? {} : propertiesOf(schema)).filter(([, node]) => !("x-fixed" in node));
  if (entries.length === 0) return 'a JSON object, e.g. {"key": "value"}';
  const typeText = (node: SchemaNode) => {
    if (Array.isArray(node.enum) && node.enum.length > 0) return node.enum.map((v) => JSON.stringify(v)).join(" | ");
    return typeof node.type === "string" ? node.type : "any";
  };
  return `{${entries.map(([key, node]) => `"${key}": ${typeText(node)}`).join(", ")}}`;
}
