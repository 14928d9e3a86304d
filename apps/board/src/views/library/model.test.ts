import type { ContextAnswer } from "../../contexts/fan-out";
import type { EntryPage } from "../../utils/entries";
import {
  createRequest,
  editChanges,
  editValues,
  hitMetrics,
  mergeLibraryAnswers,
  newDocumentValues,
  splitSnippet,
  tagsChanged,
  type LibraryRow,
} from "./model";
import { makeDocument } from "./test-documents";

const row = (id: string, fields: Partial<LibraryRow> = {}): LibraryRow => makeDocument(id, id, fields) as LibraryRow;
const answer = (store: string, rows: LibraryRow[], unreadable = 0): ContextAnswer<EntryPage<LibraryRow>> => ({
  target: { contextId: store, store },
  value: { entries: rows, unreadable },
});

it("a search over three contexts keeps the ten highest scores, each with its context", () => {
  const hits = (store: string, base: number) => Array.from({ length: 5 }, (_, i) => row(`${store}-${i}`, { score: base + i / 10 }));
  const merged = mergeLibraryAnswers([answer("a", hits("a", 1)), answer("b", hits("b", 3), 1), answer("c", [...hits("c", 2), row("unscored")])], true);
  expect(merged.rows.map((r) => r.id)).toEqual(["b-4", "b-3", "b-2", "b-1", "b-0", "c-4", "c-3", "c-2", "c-1", "c-0"]);
  expect(merged.contextOf.get("c-0")).toBe("c");
  expect(merged.unreadable).toBe(1);
});

it("a fanned listing merges by id, the first context winning, newest first", () => {
  const merged = mergeLibraryAnswers(
    [answer("p", [row("x", { title: "personal", createdAt: "2026-01-02" }), row("old", { createdAt: "2025-01-01" })]), answer("t", [row("x", { title: "team" }), row("new", { createdAt: "2026-03-01" })])],
    false,
  );
  expect(merged.rows.map((r) => [r.id, r.title])).toEqual([["new", "new"], ["x", "personal"], ["old", "old"]]);
  expect(merged.contextOf.get("x")).toBe("p");
});

it.each([
  ["one context read keeps the program's order", 1, ["b", "a"]],
  ["one answer of two contexts read is merged, highest score first", 2, ["a", "b"]],
] as const)("%s", (_, contextsRead, ids) => {
  const rows = [row("b", { score: 0.1 }), row("a", { score: 0.9 })];
  expect(mergeLibraryAnswers([answer("p", rows)], true, contextsRead).rows.map((r) => r.id)).toEqual(ids);
});

it.each<[string, Partial<LibraryRow>, string[]]>([
  ["a listing row", {}, []],
  ["a hit with null rank and distance", { score: 0.12345, rank: null, distance: null }, ["score 0.123"]],
  ["a full hit", { score: 1, rank: 0.5, distance: 2 }, ["score 1.000", "rank 0.500", "dist 2.000"]],
])("metrics of %s", (_, fields, parts) => {
  expect(hitMetrics(row("x", fields))).toEqual(parts);
});

it.each<[string, [string, boolean][]]>([
  ["plain", [["plain", false]]],
  ["a <<hit>> here", [["a ", false], ["hit", true], [" here", false]]],
  ["<<one>><<two>>", [["one", true], ["two", true]]],
  ["empty <<>> run", [["empty  run", false]]],
  ["open <<never closed", [["open <<never closed", false]]],
  ["<<a>> then << open", [["a", true], [" then << open", false]]],
  ["stray >> close", [["stray >> close", false]]],
])("snippet %j", (snippet, parts) => {
  expect(splitSnippet(snippet).map((p) => [p.text, p.highlighted])).toEqual(parts);
});

it("tags count as changed on length or any position", () => {
  expect(tagsChanged(["a", "b"], ["b", "a"])).toBe(true);
  expect(tagsChanged(["a"], ["a", "b"])).toBe(true);
  expect(tagsChanged(["a", "b"], ["a", "b"])).toBe(false);
});

const stored = row("d1", { title: "Title", body: "Body\n", tags: ["auth", "rfc"], category: "rule" });

it.each<[string, Partial<typeof newDocumentValues>, object | string]>([
  ["trailing spaces on the title", { title: "Title  " }, "No changes to save."],
  ["tags retyped with spaces", { tags: " auth ,rfc" }, "No changes to save."],
  ["re-ordered tags", { tags: "rfc, auth" }, { tags: ["rfc", "auth"] }],
  ["cleared tags", { tags: " , " }, { tags: [] }],
  ["a body with a trailing space", { body: "Body\n " }, { body: "Body\n " }],
  ["a new title and category", { title: " New ", category: "note" }, { title: "New", category: "note" }],
  ["an empty title", { title: "  " }, "Title is required."],
  ["a blank body", { body: " \n" }, "Body is required."],
])("editing with %s", (_, change, expected) => {
  const edit = editChanges(stored, { ...editValues(stored), ...change });
  expect(edit.ok ? edit.changes : edit.error).toEqual(expected);
});

const filled = { ...newDocumentValues, title: " Notes ", body: "text", tags: "a, b" };

it.each<[string, Parameters<typeof createRequest>, string | { contextId: string | null; scope: string; projectId?: string }]>([
  ["several contexts and none selected", [filled, { kind: "pick" }, null], "Pick a context in the header to save."],
  ["a global document in a team context", [filled, { kind: "refused" }, "team"], "Not saved: global documents are added from Personal; use project scope or switch context."],
  ["project scope without a project", [{ ...filled, scope: "project" }, { kind: "context", contextId: "team" }, "team"], "Pick a project, or switch scope to global."],
  ["a project document", [{ ...filled, scope: "project", projectId: "p1" }, { kind: "context", contextId: "team" }, "team"], { contextId: "team", scope: "project", projectId: "p1" }],
  ["one context", [filled, { kind: "unshown" }, null], { contextId: null, scope: "global" }],
])("creating with %s", (_, args, expected) => {
  const request = createRequest(...args);
  if (!request.ok) return expect(request.error).toBe(expected);
  expect({ contextId: request.contextId, scope: request.doc.scope, ...(request.doc.projectId ? { projectId: request.doc.projectId } : {}) }).toEqual(expected);
  expect(request.doc).toMatchObject({ title: "Notes", tags: ["a", "b"] });
});

it("a global document keeps no project chosen before the scope changed back", () => {
  const request = createRequest({ ...filled, projectId: "p1" }, { kind: "context", contextId: "p" }, "p");
  expect(request.ok && request.doc.projectId).toBeUndefined();
});
