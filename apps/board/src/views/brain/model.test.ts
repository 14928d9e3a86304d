import type { ContextAnswer } from "../../contexts/fan-out";
import type { BrainSearchResult, RankedHit } from "../../services/brain/client";
import { codeMatches, exportsLine, hitSelection, mergeBrainAnswers, noRankedText, partialNote, readOnlyTitle, similarityText } from "./model";

const empty: BrainSearchResult = { query: "q", partial: false, ranked: [], code: [], directives: null, errors: [] };
const hit = (id: string, score: number, fields: Partial<RankedHit> = {}): RankedHit => ({ source: "memory", id, scope: "proj", score, similarity: null, ...fields });
const answer = (store: string, value: Partial<BrainSearchResult>): ContextAnswer<BrainSearchResult> => ({
  target: { contextId: store, store },
  value: { ...empty, ...value },
});
const nameOf = (store: string | null) => (store === "c1" ? "Personal" : "Team");

describe("mergeBrainAnswers", () => {
  it("uses a single answer unchanged and attributes its hits to that store", () => {
    const only = answer("c2", { ranked: Array.from({ length: 12 }, (_, i) => hit(`m${i}`, i)), errors: [{ source: "code", message: "down" }] });
    const merged = mergeBrainAnswers([only], nameOf);
    expect(merged?.result).toBe(only.value);
    expect(merged?.contextOf.get("memory:m11")).toBe("c2");
  });

  it("keeps the ten best hits of two contexts, each attributed to its own store", () => {
    const a = answer("c1", { ranked: Array.from({ length: 8 }, (_, i) => hit(`a${i}`, 0.1 * i)), code: [{ id: "f1", filePath: "a", language: "ts", exports: [] }] });
    const b = answer("c2", {
      ranked: Array.from({ length: 8 }, (_, i) => hit(`b${i}`, 0.1 * i + 0.05)),
      code: [{ id: "f1", filePath: "b", language: "ts", exports: [] }, { id: "f2", filePath: "c", language: "ts", exports: [] }],
      partial: true,
      directives: { layers: [{ layer: "team", files: [] }] },
      errors: [{ source: "library", message: "index missing" }],
    });
    const merged = mergeBrainAnswers([a, b], nameOf)!;
    expect(merged.result.ranked.map((h) => h.id)).toEqual(["b7", "a7", "b6", "a6", "b5", "a5", "b4", "a4", "b3", "a3"]);
    expect(merged.contextOf.get("memory:a7")).toBe("c1");
    expect(merged.contextOf.get("memory:b7")).toBe("c2");
    expect(merged.result.code.map((f) => f.filePath)).toEqual(["a", "c"]);
    expect(merged.result.partial).toBe(true);
    expect(merged.result.directives).toEqual({ layers: [{ layer: "team", files: [] }] });
    expect(merged.result.errors).toEqual([{ source: "library", message: "Team: index missing" }]);
  });

  it("keys hits by source and id, so a memory and a document with one id both stay", () => {
    const merged = mergeBrainAnswers([answer("c1", { ranked: [hit("x", 1)] }), answer("c2", { ranked: [hit("x", 2, { source: "library" }), hit("x", 0.5)] })], nameOf)!;
    expect(merged.result.ranked.map((h) => `${h.source}:${h.score}`)).toEqual(["library:2", "memory:1"]);
  });
});

describe("hitSelection", () => {
  const contextOf = new Map([
    ["memory:g", "c2"],
    ["memory:p", "c2"],
    ["library:d", "c2"],
  ]);
  it.each([
    ["a global memory opens in the global store even from a shared answer", hit("g", 1, { scope: "global" }), { kind: "memory", id: "g", contextId: "c1" }],
    ["a project memory opens in its answer's store", hit("p", 1), { kind: "memory", id: "p", contextId: "c2" }],
    ["a library hit opens the document with its title", hit("d", 1, { source: "library", title: "Doc" }), { kind: "library", id: "d", title: "Doc", contextId: "c2" }],
  ])("%s", (_name, h, expected) => {
    expect(hitSelection(h, contextOf, "c1")).toEqual(expected);
  });
});

it.each([
  [{ partial: true, errors: [{ source: "memory", message: "a" }, { source: "code", message: "b" }] }, "partial result, 2 sources skipped: memory (a); code (b)"],
  [{ partial: true, errors: [{ source: "memory", message: "a" }] }, "partial result, 1 source skipped: memory (a)"],
  [{ partial: true, errors: [] }, null],
  [{ partial: false, errors: [{ source: "memory", message: "a" }] }, null],
])("partial note of %j", (result, text) => {
  expect(partialNote(result)).toBe(text);
});

it.each([
  [0, "No ranked hits."],
  [1, "No ranked hits, 1 source degraded; see warnings above."],
  [3, "No ranked hits, 3 sources degraded; see warnings above."],
])("empty hits line with %i errors", (n, text) => {
  expect(noRankedText(n)).toBe(text);
});

it("shows similarity as a rounded percentage or a dash", () => {
  expect([similarityText(0.456), similarityText(null), similarityText(1)]).toEqual(["sim 46%", "—", "sim 100%"]);
});

describe("code rows", () => {
  const names = ["alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta"];
  it("shows six export names and the overflow", () => {
    expect(exportsLine(names.map((name) => ({ kind: "function", name })))).toBe("exports: alpha, beta, gamma, delta, eps, zeta (+2)");
    expect(exportsLine([])).toBe("—");
    expect(exportsLine(undefined)).toBe("—");
  });
  it.each([
    ["Board", { path: true, symbol: false }],
    [" render ", { path: false, symbol: true }],
    ["view", { path: true, symbol: true }],
    ["   ", { path: false, symbol: false }],
  ])("matches %j case-insensitively", (query, expected) => {
    const file = { filePath: "src/BoardView.tsx", exports: [{ kind: "function", name: "renderView" }] };
    expect(codeMatches(file, query)).toEqual(expected);
  });
});

it("says which apps the screen only reads, and which its panels can change", () => {
  expect(readOnlyTitle(["brain", "directives"])).toBe("This screen only reads: brain, directives");
});
