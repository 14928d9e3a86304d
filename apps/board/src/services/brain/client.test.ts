import { installFakeRunner, written, type FakeCliRunner } from "../testing/fake-runner";
import { brainSearch, isBrainSearchResult } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const result = {
  query: "tests",
  partial: false,
  ranked: [{ source: "memory", id: "m1", scope: "global", score: 0.9, similarity: null, title: null, content: "x" }],
  code: [{ id: "f1", filePath: "src/a.ts", language: "ts", exports: [] }],
  directives: { layers: [{ layer: "global", files: [] }] },
  errors: [],
};

it.each([
  [{ query: "tests" }, ["search", "--query", "tests"]],
  [
    { query: "-x", projectId: "p1", root: "/src/p", sources: ["memory", "library"], k: 5 },
    ["search", "--query", "-x", "--project", "p1", "--root", "/src/p", "--sources", "memory,library", "--k", "5"],
  ],
  [{ query: "q", projectId: "", root: "", sources: [] }, ["search", "--query", "q"]],
])("searches with %j", async (request, args) => {
  fake.answer("brain", written(result));
  const answer = await brainSearch(request, { contextId: "c2" });
  expect(answer.ok).toBe(true);
  expect(fake.last()).toMatchObject({ app: "brain", args, contextId: "c2", out: true });
});

it("turns a refused report into the unrecognised-report error", async () => {
  fake.answer("brain", written({ ...result, ranked: [{ id: "m1", score: "high", similarity: null }] }));
  const answer = await brainSearch({ query: "q" });
  expect(answer.ok ? "ok" : answer.error.message).toMatch(/brain search.*unrecognised/);
});

it.each([
  ["a hit without a numeric score", { ranked: [{ score: null, similarity: 0.1 }] }],
  ["a similarity that is text", { ranked: [{ score: 1, similarity: "0.4" }] }],
  ["directives without layers", { directives: {} }],
  ["an error without a message", { errors: [{ source: "memory" }] }],
  ["partial missing", { partial: undefined }],
])("refuses %s", (_name, change) => {
  expect(isBrainSearchResult({ ...result, ...change })).toBe(false);
});

it("accepts hits whose display fields are missing and null directives, and refuses a hit without its key", () => {
  expect(isBrainSearchResult({ ...result, ranked: [{ source: "memory", id: "m1", score: 0.2, similarity: 0.5 }], directives: null })).toBe(true);
  expect(isBrainSearchResult({ ...result, ranked: [{ id: "m1", score: 0.2, similarity: 0.5 }] })).toBe(false);
  expect(isBrainSearchResult({ ...result, ranked: [{ source: "memory", id: 1, score: 0.2, similarity: 0.5 }] })).toBe(false);
});
