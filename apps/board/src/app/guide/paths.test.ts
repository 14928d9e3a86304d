import { describe, expect, it } from "vitest";
import { err, ok } from "../../bridge/result";
import { buildGuidedPaths, exampleCodeBrief, foremanSummary, pathComplete, probePath, type GuideProbeDeps } from "./paths";

const [firstCode, firstResearch] = buildGuidedPaths(async () => ok(null));
const deps = (extra: Partial<GuideProbeDeps> = {}): GuideProbeDeps => ({
  foreman: { kind: "ready", down: [] },
  listRuns: async () => ok([]),
  listProjects: async () => ok([]),
  ...extra,
});

describe("probePath", () => {
  it("first-code with every service up and no project yet", async () => {
    expect(await probePath(firstCode!, deps())).toEqual({
      kind: "states",
      states: { "services-up": "done", "create-project": "todo", "launch-code-task": "advisory", "expect-the-gate": "todo", "where-the-pr-lands": "advisory" },
    });
  });

  it.each([
    ["a loading foreman is todo, not unknown", deps({ foreman: { kind: "loading" } }), "todo"],
    ["a service down", deps({ foreman: { kind: "ready", down: ["dispatch"] } }), "todo"],
  ])("%s", async (_name, d, state) => {
    const outcome = await probePath(firstCode!, d);
    expect(outcome.kind === "states" && outcome.states["services-up"]).toBe(state);
  });

  it("a failed read marks its step unknown; a thrown probe drops the pass", async () => {
    const failed = await probePath(firstCode!, deps({ listProjects: async () => err(new Error("down")) }));
    expect(failed.kind === "states" && failed.states["create-project"]).toBe("unknown");
    const threw = await probePath(firstCode!, deps({ listRuns: () => Promise.reject(new Error("boom")) }));
    expect(threw.kind).toBe("threw");
  });

  it("first-research is complete with services up and one run, though the advisory steps were never confirmed", async () => {
    const outcome = await probePath(firstResearch!, deps({ listRuns: async (s) => ok(s === "research-task" ? [{ id: "r" }] : []) }));
    expect(outcome.kind === "states" && pathComplete(firstResearch!, outcome.states)).toBe(true);
  });
});

describe("foremanSummary", () => {
  it("counts neither starting nor unavailable services as down", () => {
    const service = (green: boolean, extra = {}) => ({ green, detail: "", ...extra });
    const report = { overall: "red" as const, checkedAt: "t", services: { a: service(false), b: service(false, { state: "starting" }), c: service(false, { available: false }), d: service(true) } };
    expect(foremanSummary({ kind: "ready", report })).toEqual({ kind: "ready", down: ["a"] });
  });
});

it("the example brief is seven lines, the third and fifth empty", () => {
  const lines = exampleCodeBrief.split("\n");
  expect(lines).toHaveLength(7);
  expect([lines[2], lines[4]]).toEqual(["", ""]);
  expect(lines[0]).toBe('Add a "orlim" section to this repo\'s README.md describing what the project');
});
