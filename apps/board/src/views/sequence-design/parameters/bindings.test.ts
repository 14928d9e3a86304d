import fc from "fast-check";
import { parse } from "yaml";
import { describe, expect, it } from "vitest";
import {
  bindingDefaultValue,
  inputBindings,
  inputEntries,
  optionalInputFields,
  schemaFieldEntries,
  setInputBinding,
  valueSchemaOf,
  withMode,
  type InputBinding,
} from "./bindings";
import { TRIAGE_SOURCE } from "./test-fixture";

function rewritten(text: string, field: string, binding: InputBinding): string {
  const result = setInputBinding(text, field, binding);
  if (!result.ok) throw new Error(`unexpected failure: ${result.error.message}`);
  return result.value;
}

function failure(text: string, field: string, binding: InputBinding): string {
  const result = setInputBinding(text, field, binding);
  if (result.ok) throw new Error(`unexpected success:\n${result.value}`);
  return result.error.message;
}

/** The source with exactly one region changed; every other byte must match. */
function replacedOnce(source: string, from: string, to: string): string {
  expect(source.split(from)).toHaveLength(2);
  return source.replace(from, to);
}

describe("schemaFieldEntries", () => {
  it.each([
    ["no schema", undefined, []],
    ["a schema that is a list", [{ properties: {} }], []],
    ["properties that are a list", { properties: [{ type: "string" }] }, []],
    ["properties that are null", { properties: null }, []],
  ])("%s gives nothing", (_, schema, expected) => {
    expect(schemaFieldEntries(schema)).toEqual(expected);
  });

  it("keeps the object-valued properties in their order", () => {
    const schema = { properties: { b: { type: "string" }, skip: "string", a: {}, list: [], gone: null } };
    expect(schemaFieldEntries(schema)).toEqual([
      ["b", { type: "string" }],
      ["a", {}],
    ]);
  });
});

describe("inputEntries", () => {
  it("lists every scalar key of the input map with its field name", () => {
    expect(inputEntries(TRIAGE_SOURCE).map(({ rawKey, field }) => [rawKey, field])).toEqual([
      ["topic?", "topic"],
      ["limit", "limit"],
      ["labels", "labels"],
      ["dry_run", "dry_run"],
    ]);
  });

  it.each([
    ["no input", "name: x\n"],
    ["input that is a scalar", "input: string\n"],
    ["input that is a list", "input:\n  - topic\n"],
    ["a document that is a list", "- input: {topic: string}\n"],
    ["an empty text", ""],
  ])("%s gives nothing", (_, text) => {
    expect(inputEntries(text)).toEqual([]);
  });

  it("skips keys that are not scalars", () => {
    expect(inputEntries("input:\n  ? [a, b]\n  : string\n  c: string\n").map((e) => e.field)).toEqual(["c"]);
  });
});

describe("inputBindings", () => {
  it("reads the fixture's bindings", () => {
    expect(Object.fromEntries(inputBindings(TRIAGE_SOURCE))).toEqual({
      topic: { mode: "ask" },
      limit: { mode: "default", value: 3 },
      labels: { mode: "default", value: ["bug", "nightly"] },
      // both members: fixed wins
      dry_run: { mode: "fixed", value: true },
    });
  });

  it.each<[string, string, InputBinding]>([
    ["a shorthand", "a: string", { mode: "ask" }],
    ["an empty value", "a:", { mode: "ask" }],
    ["a map without either member", "a: {type: string}", { mode: "ask" }],
    ["a default", "a: {type: string, default: hi}", { mode: "default", value: "hi" }],
    ["a fixed null", "a: {type: string, fixed: null}", { mode: "fixed", value: null }],
    ["a fixed and a default", "a: {default: 1, fixed: 2}", { mode: "fixed", value: 2 }],
    ["a nested default", "a:\n    default: {x: [1, 'two']}", { mode: "default", value: { x: [1, "two"] } }],
    ["a list value", "a: [string]", { mode: "ask" }],
  ])("%s", (_, entry, expected) => {
    expect(inputBindings(`input:\n  ${entry}\n`).get("a")).toEqual(expected);
  });

  it("resolves aliases against the document", () => {
    const text = "defaults: &three 3\ninput:\n  a: {fixed: *three}\n";
    expect(inputBindings(text).get("a")).toEqual({ mode: "fixed", value: 3 });
  });

  it("lets a later entry for the same field replace an earlier one", () => {
    const text = "input:\n  topic: {default: first}\n  topic?: {fixed: second}\n";
    expect(inputBindings(text).get("topic")).toEqual({ mode: "fixed", value: "second" });
  });

  it("still reads what it can of text with a syntax error", () => {
    const text = "input:\n  topic: {type: string, default: x}\n  labels: [a, b\nsteps: {}\n";
    expect(inputBindings(text).get("topic")).toEqual({ mode: "default", value: "x" });
  });
});

describe("optionalInputFields", () => {
  it("names the fields whose key ends with a question mark", () => {
    expect([...optionalInputFields("input:\n  a?: string\n  b: string\n  'c?': {default: 1}\n")]).toEqual(["a", "c"]);
  });
});

describe("bindingDefaultValue", () => {
  it.each<[string, Record<string, unknown>, unknown]>([
    ["its default", { type: "integer", default: 7 }, 7],
    ["a default of null", { type: "string", default: null }, null],
    ["the first enum value", { type: "string", enum: ["low", "high"] }, "low"],
    ["an empty enum falls to the type", { type: "boolean", enum: [] }, false],
    ["a number", { type: "number" }, 0],
    ["an integer", { type: "integer" }, 0],
    ["a boolean", { type: "boolean" }, false],
    ["an array", { type: "array" }, []],
    ["an object", { type: "object" }, {}],
    ["a string", { type: "string" }, ""],
    ["no type", {}, ""],
  ])("%s", (_, schema, expected) => {
    expect(bindingDefaultValue(schema)).toEqual(expected);
  });
});

describe("withMode", () => {
  const schema = { type: "integer", default: 3 };
  it.each<[string, InputBinding, "ask" | "default" | "fixed", InputBinding]>([
    ["ask to default starts from the schema", { mode: "ask" }, "default", { mode: "default", value: 3 }],
    ["ask to fixed starts from the schema", { mode: "ask" }, "fixed", { mode: "fixed", value: 3 }],
    ["default to fixed keeps the value", { mode: "default", value: 9 }, "fixed", { mode: "fixed", value: 9 }],
    ["fixed to default keeps a null value", { mode: "fixed", value: null }, "default", { mode: "default", value: null }],
    ["anything to ask drops the value", { mode: "fixed", value: 9 }, "ask", { mode: "ask" }],
  ])("%s", (_, current, mode, expected) => {
    expect(withMode(current, mode, schema)).toEqual(expected);
  });
});

describe("valueSchemaOf", () => {
  it("drops the fixed and visibility members and keeps the rest", () => {
    const schema = { type: "string", enum: ["a"], "x-fixed": { value: "a" }, "x-visible-when": [{ field: "b", isSet: true }], "x-required-when": [] };
    expect(valueSchemaOf(schema)).toEqual({ type: "string", enum: ["a"], "x-required-when": [] });
    expect(schema["x-fixed"]).toEqual({ value: "a" });
  });
});

describe("setInputBinding failures", () => {
  it.each<[string, string, string, string]>([
    ["a syntax error", "input:\n  topic: [a, b\nsteps: {}\n", "topic", "the buffer is not valid YAML, "],
    ["a duplicate key", "input:\n  topic: string\n  topic: string\n", "topic", "the buffer is not valid YAML, Map keys must be unique"],
    ["no input", "name: x\n", "topic", "this sequence declares no top-level input: map to amend"],
    ["an input list", "input: [topic]\n", "topic", "this sequence declares no top-level input: map to amend"],
    ["a list document", "- input: {topic: string}\n", "topic", "this sequence declares no top-level input: map to amend"],
    ["a field the text no longer declares", "input:\n  other: string\n", "topic", "the buffer's input: map declares no field 'topic'"],
    ["a field given as a list", "input:\n  topic?: [string]\n", "topic", "the buffer's input field 'topic?' is not a type this form can amend"],
    ["a field given as an alias", "t: &t string\ninput:\n  topic: *t\n", "topic", "the buffer's input field 'topic' is not a type this form can amend"],
  ])("%s", (_, text, field, message) => {
    expect(failure(text, field, { mode: "default", value: "x" }).startsWith(message)).toBe(true);
  });

  it("gives the first parse error's own message", () => {
    const message = failure("input:\n  topic: [a, b\nsteps: {}\n", "topic", { mode: "ask" });
    expect(message).toMatch(/^the buffer is not valid YAML, Flow sequence in block collection must be sufficiently indented/);
  });
});

describe("setInputBinding on a shorthand optional field", () => {
  const line = "  topic?: string   # what to work on\n";

  it.each<[string, InputBinding, string]>([
    ["default keeps the question mark", { mode: "default", value: "x" }, "  topic?: {type: string, default: x}   # what to work on\n"],
    ["fixed drops it", { mode: "fixed", value: "x" }, "  topic: {type: string, fixed: x}   # what to work on\n"],
    ["ask spells out the type", { mode: "ask" }, "  topic?: {type: string}   # what to work on\n"],
  ])("%s", (_, binding, expected) => {
    expect(rewritten(TRIAGE_SOURCE, "topic", binding)).toBe(replacedOnce(TRIAGE_SOURCE, line, expected));
  });

  it("stays without its question mark when switched back to ask after fixed", () => {
    const fixed = rewritten(TRIAGE_SOURCE, "topic", { mode: "fixed", value: "x" });
    const asked = rewritten(fixed, "topic", { mode: "ask" });
    expect(asked).toBe(replacedOnce(TRIAGE_SOURCE, line, "  topic: {type: string}   # what to work on\n"));
    expect(optionalInputFields(asked).has("topic")).toBe(false);
    expect(inputBindings(asked).get("topic")).toEqual({ mode: "ask" });
  });

  it.each([
    ["an empty shorthand", "input:\n  a?:\n  b: string\n", "input:\n  a: {type: null, fixed: v}\n  b: string\n"],
    ["a tilde", "input:\n  a?: ~\n", "input:\n  a: {type: ~, fixed: v}\n"],
    ["a quoted shorthand", "input:\n  a?: 'string' # kept\n", "input:\n  a: {type: 'string', fixed: v} # kept\n"],
    ["a tagged shorthand", "input:\n  a?: !!str string\n", "input:\n  a: {type: !!str string, fixed: v}\n"],
    [
      "an anchored shorthand that another field reuses",
      "input:\n  a?: &t string\n  b: *t\n",
      "input:\n  a: {type: &t string, fixed: v}\n  b: *t\n",
    ],
    ["a tagged flow map", "input:\n  a?: !!map {type: string}\n", "input:\n  a: !!map {type: string, fixed: v}\n"],
  ])("moves %s into the new map", (_, text, expected) => {
    expect(rewritten(text, "a", { mode: "fixed", value: "v" })).toBe(expected);
  });

  it("renames a quoted key inside its quotes", () => {
    const text = 'input:\n  "topic?": \'string\'\n';
    expect(rewritten(text, "topic", { mode: "fixed", value: "x" })).toBe("input:\n  \"topic\": {type: 'string', fixed: x}\n");
  });
});

describe("setInputBinding keeps the rest of a real file byte for byte", () => {
  it.each<[string, string, InputBinding, string, string]>([
    [
      "a flow map to fixed",
      "limit",
      { mode: "fixed", value: 5 },
      "  limit: {type: integer, default: 3}\n",
      "  limit: {type: integer, fixed: 5}\n",
    ],
    ["a flow map to ask", "limit", { mode: "ask" }, "  limit: {type: integer, default: 3}\n", "  limit: {type: integer}\n"],
    [
      "a block map to fixed, the new member last",
      "labels",
      { mode: "fixed", value: ["a", "b"] },
      "    default: [bug, nightly]\n    description: 'Labels, one per issue'\n",
      "    description: 'Labels, one per issue'\n    fixed:\n      - a\n      - b\n",
    ],
    [
      "a block map to ask",
      "labels",
      { mode: "ask" },
      "    default: [bug, nightly]\n",
      "",
    ],
    [
      "a block map holding both members to default",
      "dry_run",
      { mode: "default", value: true },
      "    fixed: true\n    default: false\n",
      "    default: true\n",
    ],
    [
      "a block map to a default that needs quoting",
      "dry_run",
      { mode: "default", value: "yes: really # not a comment" },
      "    fixed: true\n    default: false\n",
      '    default: "yes: really # not a comment"\n',
    ],
  ])("%s", (_, field, binding, from, to) => {
    expect(rewritten(TRIAGE_SOURCE, field, binding)).toBe(replacedOnce(TRIAGE_SOURCE, from, to));
  });

  it("keeps CRLF line ends, in the new lines too", () => {
    const crlf = TRIAGE_SOURCE.replace(/\n/g, "\r\n");
    const out = rewritten(crlf, "labels", { mode: "fixed", value: ["a"] });
    expect(out).toBe(
      replacedOnce(crlf, "    default: [bug, nightly]\r\n    description: 'Labels, one per issue'\r\n", "    description: 'Labels, one per issue'\r\n    fixed:\r\n      - a\r\n"),
    );
  });

  it("indents a new nested member as the file does", () => {
    const text = "input:\n    labels:\n        type: array\nsteps: {}\n";
    expect(rewritten(text, "labels", { mode: "default", value: { a: [1] } })).toBe(
      "input:\n    labels:\n        type: array\n        default:\n            a:\n                - 1\nsteps: {}\n",
    );
  });

  it("adds the new member on its own line when the file has no final line end", () => {
    expect(rewritten("input:\n  a:\n    type: string", "a", { mode: "fixed", value: "x" })).toBe("input:\n  a:\n    type: string\n    fixed: x\n");
  });

  it("writes a value form's cleared number as null", () => {
    expect(rewritten("input:\n  n: {type: integer}\n", "n", { mode: "default", value: undefined })).toBe("input:\n  n: {type: integer, default: null}\n");
  });

  it("reads back every value it writes, in every kind of field", () => {
    const fields = ["topic", "limit", "labels", "dry_run"];
    const binding = fc.record({ mode: fc.constantFrom("default" as const, "fixed" as const), value: fc.jsonValue() });
    fc.assert(
      fc.property(fc.constantFrom(...fields), binding, (field, b) => {
        const out = rewritten(TRIAGE_SOURCE, field, b);
        const read = inputBindings(out).get(field);
        expect(read?.mode).toBe(b.mode);
        expect(JSON.stringify(read && "value" in read ? read.value : undefined)).toBe(JSON.stringify(b.value));
        // the steps section is untouched whatever the value
        expect(out.slice(out.indexOf("\nsteps:"))).toBe(TRIAGE_SOURCE.slice(TRIAGE_SOURCE.indexOf("\nsteps:")));
      }),
      { numRuns: 200 },
    );
  });
});

// Where the field's own text is written by the yaml library, its layout is the
// library's: these pin what changes so that a library upgrade shows up here.
describe("setInputBinding known layout changes", () => {
  it("writes an edited flow map on one line without padding", () => {
    const text = "input:\n  limit: { type: integer,\n    default: 3 }\nsteps: {}\n";
    expect(rewritten(text, "limit", { mode: "fixed", value: 4 })).toBe("input:\n  limit: {type: integer, fixed: 4}\nsteps: {}\n");
  });

  it("never folds a long value (line width 0)", () => {
    const long = "word ".repeat(40).trim();
    expect(rewritten("input:\n  a:\n    type: string\n", "a", { mode: "default", value: long })).toBe(
      `input:\n  a:\n    type: string\n    default: ${long}\n`,
    );
  });

  it("writes a multi-line text as a block scalar in a block map and quoted in a flow map", () => {
    expect(rewritten("input:\n  a:\n    type: string\n", "a", { mode: "default", value: "one\ntwo" })).toBe(
      "input:\n  a:\n    type: string\n    default: |-\n      one\n      two\n",
    );
    expect(rewritten("input:\n  a: {type: string}\n", "a", { mode: "default", value: "one\ntwo" })).toBe('input:\n  a: {type: string, default: "one\\ntwo"}\n');
  });

  it("leaves a member-less block map as an empty flow map on the next line", () => {
    const out = rewritten("input:\n  a:\n    default: 3\nsteps: {}\n", "a", { mode: "ask" });
    expect(out).toBe("input:\n  a:\n    {}\nsteps: {}\n");
    expect(parse(out)).toEqual({ input: { a: {} }, steps: {} });
  });

  it("rewrites the whole document when the field's own text holds a comment inside braces", () => {
    const text = [
      "input:",
      "  a: {type: string, # shown in the form",
      "    default: x}",
      "steps:",
      "  s:",
      "    prompt: >-",
      "      one long",
      "      prompt",
      "    options: [ yes, no ]",
      "",
    ].join("\n");
    // the library's own layout: the edited map opens on its own line, the
    // folded prompt is joined and the list loses its padding
    expect(rewritten(text, "a", { mode: "fixed", value: "y" })).toBe(
      [
        "input:",
        "  a:",
        "    {",
        "      type: string, # shown in the form",
        "      fixed: y",
        "    }",
        "steps:",
        "  s:",
        "    prompt: >-",
        "      one long prompt",
        "    options: [yes, no]",
        "",
      ].join("\n"),
    );
  });

  it("keeps a comment that sat above a removed member", () => {
    const text = "input:\n  a:\n    type: string\n    # the usual pick\n    default: x\n  b: string\n";
    expect(rewritten(text, "a", { mode: "ask" })).toBe("input:\n  a:\n    type: string\n    # the usual pick\n  b: string\n");
  });
});
