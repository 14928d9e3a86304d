import type { SequenceSpec } from "../../services/sequence/records";
import {
  builtinNames,
  clonePermission,
  compareCatalogRows,
  deletePermission,
  editPermission,
  newSequenceTemplate,
  originDir,
  originLabel,
  scopeArgs,
  scopeOfOrigin,
  scopeRowKey,
  scopeRunOptions,
  specRowKey,
  stripStagedPaths,
  validateSequenceName,
  yamlNameOf,
} from "./model";

const spec = (name: string, fields: Partial<SequenceSpec> = {}): SequenceSpec => ({
  name,
  entry: "a",
  parallelism: "serial",
  version: 1,
  steps: [],
  ...fields,
});
const global = (name: string, fields: Partial<SequenceSpec> = {}) => spec(name, { origin: { kind: "global", path: `/h/.orlim/sequences/${name}.yaml` }, ...fields });
const builtin = (name: string) => spec(name, { origin: { kind: "builtin" } });
const project = (name: string) =>
  spec(name, { origin: { kind: "project", projectId: "p1", projectSlug: "board", path: `C:\\src\\board\\${name}.yaml` } });

describe("stripStagedPaths", () => {
  it.each([
    ["a staged path with its folder", "/home/op/.orlim/tmp/orlim-sequence-0a1b-2c3d.txt: steps: unknown key  \n", "nightly: steps: unknown key"],
    ["a Windows path", "error in C:\\Temp\\orlim-sequence-ABCDEF-01.txt line 3", "error in nightly line 3"],
    ["two mentions", "orlim-sequence-1.txt and x/orlim-sequence-2.txt", "nightly and nightly"],
    ["another program's file", "/tmp/orlim-memory-1.txt is fine", "/tmp/orlim-memory-1.txt is fine"],
    ["a non-hex staged name", "/tmp/orlim-sequence-xyz.txt", "/tmp/orlim-sequence-xyz.txt"],
  ])("%s", (_, message, cleaned) => {
    expect(stripStagedPaths(message, "nightly")).toBe(cleaned);
  });
});

describe("validateSequenceName", () => {
  const rule = "A name may hold letters, digits, '.', '_' and '-', starting with a letter or digit.";
  it.each([
    ["", "A name is required."],
    ["   ", "A name is required."],
    ["-nightly", rule],
    ["night ly", rule],
    ["nightly/x", rule],
    ["  nightly-triage  ", null],
    ["v1.2_x-y", null],
  ])("%j gives %j", (name, message) => {
    expect(validateSequenceName(name)).toBe(message);
  });
});

describe("newSequenceTemplate", () => {
  it("writes the template with the description as a JSON string", () => {
    const text = newSequenceTemplate("triage", '  Say "hi"\n  ');
    const lines = text.split("\n");
    expect(lines[0]).toBe("# triage");
    expect(lines[6]).toBe("name: triage");
    expect(lines[8]).toBe('description: "Say \\"hi\\""');
    expect(lines[9]).toBe("entry: draft");
    expect(lines.slice(18, 22)).toEqual(["    payload:", "      llm: {model: default}", "      agent: {orientation: implementer}", "    on: {success: null}"]);
    expect(text.endsWith("on: {success: null}\n")).toBe(true);
    expect(yamlNameOf(text)).toBe("triage");
  });

  it("leaves the description line out when it is blank", () => {
    const lines = newSequenceTemplate("triage", "   ").split("\n");
    expect(lines).toHaveLength(22);
    expect(lines.some((l) => l.startsWith("description:"))).toBe(false);
  });
});

describe("permissions", () => {
  const system = global("janitor", { owner: "system" });
  it.each([
    ["built-in", builtin("code-task"), [false, false, false]],
    ["system", system, [false, false, true]],
    ["built-in and system", { ...builtin("sweep"), owner: "system" }, [false, false, false]],
    ["a user file", global("mine"), [true, true, true]],
  ])("%s", (_, s, allowed) => {
    expect([editPermission(s).allowed, deletePermission(s).allowed, clonePermission(s).allowed]).toEqual(allowed);
  });

  it("names the sequence in each reason", () => {
    const edit = editPermission(system);
    expect(!edit.allowed && edit.reason).toBe(
      "'janitor' declares owner: system. It is machinery a orlim maintenance job starts, so the CLI refuses to edit it. Remove its 'owner: system' line by hand to take it over.",
    );
    const copy = clonePermission(builtin("code-task"));
    expect(!copy.allowed && copy.reason).toBe(
      "'code-task' is a built-in sequence and there is nothing to copy: orlim cannot yet emit a built-in as YAML.",
    );
  });
});

describe("scopes and keys", () => {
  it.each([
    ["a project row with a context", project("n"), "c1", { kind: "project", projectId: "p1", contextId: "c1" }, ["--project", "p1"], { contextId: "c1" }],
    ["a project row without one", project("n"), null, { kind: "project", projectId: "p1" }, ["--project", "p1"], {}],
    ["a global row", global("n"), "c1", { kind: "global" }, [], {}],
    ["a built-in row", builtin("n"), "c1", { kind: "global" }, [], {}],
  ])("%s", (_, s, contextId, scope, args, options) => {
    const got = scopeOfOrigin(s.origin as never, contextId);
    expect(got).toEqual(scope);
    expect(scopeArgs(got)).toEqual(args);
    expect(scopeRunOptions(got)).toEqual(options);
    if (s.origin && (s.origin as { kind: string }).kind !== "builtin") expect(scopeRowKey({ name: s.name, scope: got })).toBe(specRowKey(s));
  });

  it("keys a row without an origin as unknown", () => {
    expect(specRowKey(spec("x"))).toBe("unknown:x");
    expect(originLabel(spec("x"))).toBe("unknown");
  });
});

describe("origin texts", () => {
  it.each([
    [global("n"), "global", "/h/.orlim/sequences"],
    [project("n"), "board", "C:\\src\\board"],
    [builtin("n"), "built-in", null],
    [spec("n", { origin: { kind: "global", path: "/n.yaml" } }), "global", null],
    [spec("n", { origin: { kind: "global", path: "n.yaml" } }), "global", null],
  ])("%#", (s, label, dir) => {
    expect([originLabel(s), originDir(s)]).toEqual([label, dir]);
  });
});

it("sorts built-in rows last and the rest by name, and collects the built-in names", () => {
  const rows = [builtin("alpha"), global("zeta"), project("beta")].sort(compareCatalogRows);
  expect(rows.map((r) => r.name)).toEqual(["beta", "zeta", "alpha"]);
  expect([...builtinNames(rows, new Set(["code-task"]))].sort()).toEqual(["alpha", "code-task"]);
});

describe("yamlNameOf", () => {
  it.each([
    ["name:  nightly \nversion: 1\n", "nightly"],
    ["name: 42\n", ""],
    ["steps: [\n", ""],
    ["- a\n- b\n", ""],
    ["nested:\n  name: inner\n", ""],
  ])("%j", (source, name) => {
    expect(yamlNameOf(source)).toBe(name);
  });
});
