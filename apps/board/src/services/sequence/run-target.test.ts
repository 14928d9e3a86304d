import { describe, expect, it } from "vitest";
import type { SequenceSpec } from "./records";
import { inferProjectId, parseJsonInput, resolveRunRoot, runInputRefusal } from "./run-target";
import { planArtifactPaths } from "./plan-artifacts";

const spec = (entry: string): SequenceSpec => ({ name: "s", entry, parallelism: "serial", version: 1, steps: [{ name: "a", kind: "worker" }] });

describe("resolveRunRoot", () => {
  it.each([
    ["a project ignores a relative folder", "a", { project: " p1 ", workingDir: "rel" }, { ok: true, value: { project: "p1" } }],
    ["an absolute folder", "a", { project: "", workingDir: " /srv/x/ " }, { ok: true, value: { workingDir: "/srv/x/" } }],
    ["both empty, entry names a step", "a", { project: "", workingDir: "" }, { ok: true, value: null }],
  ])("%s", (_, entry, fields, result) => {
    expect(resolveRunRoot(spec(entry), fields)).toEqual(result);
  });

  it.each([
    ["a relative folder", "a", { project: "", workingDir: "src/x" }, "The run directory must be an absolute path (got src/x)."],
    ["no entry step", "missing", { project: " ", workingDir: " " }, 's names no step "missing" to start at. Pick a project or a directory to root it in.'],
  ])("refuses %s", (_, entry, fields, message) => {
    const r = resolveRunRoot(spec(entry), fields);
    expect(r.ok ? null : r.error.message).toBe(message);
  });
});

describe("inferProjectId", () => {
  const projects = [{ id: "a", root: "/a" }, { id: "ab", root: "/a/b" }, { id: "also-ab", root: "/a/b" }, { id: "none", root: null }];
  it.each([
    ["/a/b/c/", "ab"],
    ["/a/bc", "a"],
    ["/a/b", "ab"],
    ["/a///", "a"],
    ["/z", null],
    ["  ", null],
  ])("folder %s", (dir, id) => {
    expect(inferProjectId(projects, { project: "", workingDir: dir })).toBe(id);
  });
  it("prefers the chosen project", () => {
    expect(inferProjectId(projects, { project: " p ", workingDir: "/a" })).toBe("p");
  });
});

describe("run input", () => {
  it("parses JSON or names the fault", () => {
    expect(parseJsonInput("[1,2]")).toEqual({ ok: true, value: [1, 2] });
    const bad = parseJsonInput("{");
    expect(bad.ok ? "" : bad.error.message).toMatch(/^The input is not valid JSON: /);
  });

  it("refuses an input too long for one program argument", () => {
    expect(runInputRefusal({ topic: "x".repeat(100) }, "")).toBeNull();
    expect(runInputRefusal({ topic: "x".repeat(40_000) }, "")).toMatch(/^The run input is 40012 characters long; the limit is 30000/);
    expect(runInputRefusal({}, "t".repeat(30_001))).toMatch(/^The title is 30001 characters long/);
  });
});

describe("planArtifactPaths", () => {
  it("names the two plan files in the run's folder, ORLIM first", () => {
    expect(planArtifactPaths("/home/op/.orlim/", null, "r1")).toEqual({
      ok: true,
      value: ["/home/op/.orlim/sequence/_no-project/r1/ORLIM-TASK.md", "/home/op/.orlim/sequence/_no-project/r1/CLAUDE-TASK.md"],
    });
    expect(planArtifactPaths("C:\\Users\\op\\.orlim", "p1", "r1")).toEqual({
      ok: true,
      value: ["C:\\Users\\op\\.orlim\\sequence\\p1\\r1\\ORLIM-TASK.md", "C:\\Users\\op\\.orlim\\sequence\\p1\\r1\\CLAUDE-TASK.md"],
    });
  });

  it.each([
    ["../../etc", "r1"],
    ["p1", ".."],
    ["p1", "a/../../b"],
    ["/abs", "r1"],
    ["p1", "r1\\..\\x"],
    ["p..1", "r1"],
  ])("refuses project %s, run %s", (project, runId) => {
    expect(planArtifactPaths("/home/op/.orlim", project, runId).ok).toBe(false);
  });
});
