import { applySchemaRules, conditionHolds, isFieldRequired, isPlainObject, schemaDefaultValue, visibleKeys, type SchemaNode } from "./schema-rules";

test.each([
  [{ field: "a", equals: 3 }, "3", true],
  [{ field: "a", equals: "3" }, 3, true],
  [{ field: "a", equals: 3 }, undefined, false],
  [{ field: "a", oneOf: [1, "two"] }, "1", true],
  [{ field: "a", oneOf: [1, "two"] }, "three", false],
  [{ field: "a", isSet: false }, "", true],
  [{ field: "a", isSet: false }, null, true],
  [{ field: "a", isSet: false }, undefined, true],
  [{ field: "a", isSet: false }, [], true],
  [{ field: "a", isSet: false }, false, false],
  [{ field: "a", isSet: false }, 0, false],
  [{ field: "a", isSet: true }, ["x"], true],
])("condition %j against %j holds: %s", (condition, value, holds) => {
  expect(conditionHolds(condition, value)).toBe(holds);
});

const chain: Record<string, SchemaNode> = {
  a: { type: "string" },
  b: { type: "string", "x-visible-when": [{ field: "a", isSet: true }] },
  c: { type: "string", "x-visible-when": [{ field: "b", isSet: true }] },
};

test("clearing a sibling collapses a chain of dependent fields in one pass and keeps unknown keys", () => {
  expect(applySchemaRules(chain, { a: "x", b: "y", c: "z", extra: 1 })).toEqual({ a: "x", b: "y", c: "z", extra: 1 });
  expect(applySchemaRules(chain, { a: "", b: "y", c: "z", extra: 1 })).toEqual({ a: "", extra: 1 });
  expect([...visibleKeys(chain, { b: "y", c: "z" })]).toEqual(["a"]);
});

test.each(["constructor", "toString", "hasOwnProperty", "__proto__"])("a key named %s is a key like any other", (name) => {
  const value = JSON.parse(`{"${name}": "kept", "named": "n"}`) as Record<string, unknown>;
  // Not in the schema: passed through.
  const unknown = applySchemaRules({ named: { type: "string" } }, value);
  expect(Object.hasOwn(unknown, name) && unknown[name]).toBe("kept");
  expect(Object.getPrototypeOf(unknown)).toBe(Object.prototype);
  // In the schema: a field of its own, its visibility read from its own value only.
  const properties = JSON.parse(`{"${name}": {"type": "string"}, "named": {"type": "string", "x-visible-when": [{"field": "${name}", "isSet": true}]}}`) as Record<string, SchemaNode>;
  const named = applySchemaRules(properties, value);
  expect(Object.entries(named)).toEqual([[name, "kept"], ["named", "n"]]);
  expect(applySchemaRules(properties, { named: "n" })).toEqual({});
  expect(schemaDefaultValue({ type: "object", properties: JSON.parse(`{"${name}": {"type": "boolean"}}`) as unknown })).toEqual(JSON.parse(`{"${name}": false}`));
});

test("a fixed sibling is no value for visibility, but decides a requirement", () => {
  const properties: Record<string, SchemaNode> = {
    mode: { type: "string", "x-fixed": { value: "deep" } },
    depth: { type: "integer", "x-visible-when": [{ field: "mode", equals: "deep" }] },
    budget: { type: "integer", "x-required-when": [{ field: "mode", equals: "deep" }] },
  };
  const parent = { type: "object", properties };
  expect(applySchemaRules(properties, { mode: "deep", depth: 3, budget: 1 })).toEqual({ budget: 1 });
  expect(isFieldRequired("budget", properties.budget ?? {}, parent, {})).toBe(true);
});

test("an empty project field takes the default project, or is left out without one", () => {
  const properties = { project: { type: "string", format: "project-id" }, nested: { type: "object", properties: { p: { format: "project-id" } } } };
  expect(applySchemaRules(properties, { project: "", nested: {} }, { defaultProjectId: "p1" })).toEqual({ project: "p1", nested: { p: "p1" } });
  expect(applySchemaRules(properties, { project: "" })).toEqual({});
});

test("defaults: booleans become false, an optional object without defaults is left out", () => {
  const schema = {
    type: "object",
    required: ["kept"],
    properties: {
      dry: { type: "boolean" },
      name: { type: "string", default: "n" },
      empty: { type: "object", properties: { x: { type: "string" } } },
      kept: { type: "object", properties: { x: { type: "string" } } },
      hidden: { type: "string", default: "h", "x-visible-when": [{ field: "name", equals: "other" }] },
      fixed: { type: "string", default: "f", "x-fixed": { value: "f" } },
    },
  };
  expect(schemaDefaultValue(schema)).toEqual({ dry: false, name: "n", kept: {} });
  expect(schemaDefaultValue({ type: "string" })).toBeUndefined();
  expect(schemaDefaultValue({ type: "integer", default: 4 })).toBe(4);
});

test("isPlainObject", () => {
  expect([{}, [], null, "x", new Map()].map(isPlainObject)).toEqual([true, false, false, false, true]);
});
