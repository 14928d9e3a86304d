import { maxArgumentLength } from "../argument-limit";
import { installFakeRunner, printed, written, type FakeCliRunner } from "../testing/fake-runner";
import {
  addLibraryDocument,
  exportLibraryDocument,
  exportLibraryText,
  getLibraryDocument,
  importLibraryDocs,
  listLibrary,
  removeLibraryDocument,
  searchLibrary,
  updateLibraryDocument,
} from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const id = "f1000000-0000-4000-8000-000000000001";
const doc = { id, title: "T", category: "note", format: "markdown", scope: "global", projectId: null, tags: ["a"], updatedAt: "u", createdAt: "c" };
const receipt = { stored: true, documentId: id, title: "T", scope: "global", category: "note", format: "markdown", projectId: null, bodyBytes: 4 };
const message = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);
const ctx = { contextId: "team-1" };

it.each<[string, () => Promise<unknown>, string[], boolean]>([
  ["the listing", () => listLibrary(ctx), ["list", "--brief", "--limit", "200"], true],
  ["a search without mode", () => searchLibrary({ query: "wsl home" }, ctx), ["search", "--query", "wsl home"], true],
  ["a search with mode and k", () => searchLibrary({ query: "--x", mode: "fts", k: 5 }, ctx), ["search", "--query", "--x", "--mode", "fts", "--k", "5"], true],
  ["a get", () => getLibraryDocument(id, ctx), ["get", id], true],
  ["a text export", () => exportLibraryText(id, ctx), ["export", id], true],
  ["an import with a blank glob", () => importLibraryDocs({ projectId: "p1", root: "/src/b", glob: " " }, ctx), ["import", "--scope", "project", "--project", "p1", "--root", "/src/b", "--glob", "docs/**/*.md"], false],
  ["a remove", () => removeLibraryDocument(id, ctx), ["remove", id], false],
  ["an update of the title alone", () => updateLibraryDocument(id, { title: "New" }, ctx), ["update", id, "--title", "New"], false],
  ["an update that clears the tags", () => updateLibraryDocument(id, { category: "rule", tags: [" ", ""] }, ctx), ["update", id, "--category", "rule", "--tags", ""], false],
])("%s runs with its context", async (_, call, args, out) => {
  fake.answer("library", { stdout: "{}\n", out: "[]" });
  await call();
  expect(fake.last()).toMatchObject({ app: "library", args, contextId: "team-1", out });
});

it.each<[string, Parameters<typeof addLibraryDocument>[0], string[]]>([
  ["a global document with tags", { title: "T", body: "b", category: "note", format: "markdown", scope: "global", tags: [" auth", "", "rfc "] }, ["--scope", "global", "--tags", "auth,rfc"]],
  ["a project document", { title: "T", body: "b", category: "rule", format: "html", scope: "project", projectId: "p1", tags: [] }, ["--scope", "project", "--project", "p1"]],
  ["a project document without a project", { title: "T", body: "b", category: "note", format: "markdown", scope: "project" }, ["--scope", "global"]],
])("add: %s stages its body in a file", async (_, input, tail) => {
  fake.answer("library", printed(receipt));
  expect(message(await addLibraryDocument(input))).toBe("ok");
  const args = fake.last()?.args ?? [];
  const at = args.indexOf("--body-file");
  expect(args.slice(0, at)).toEqual(["add", "--title", "T", "--category", input.category, "--format", input.format, ...tail]);
  expect(args[at + 1]).toMatch(/^\/home\/op\/\.orlim\/tmp\/orlim-library-.*\.txt$/);
  expect(fake.leftovers()).toEqual([]);
});

it("an update with a body stages it, and one without runs plainly", async () => {
  fake.answer("library", printed(receipt));
  await updateLibraryDocument(id, { body: "  new body  " });
  expect(fake.last()?.args.slice(0, 3)).toEqual(["update", id, "--body-file"]);
  await updateLibraryDocument(id, { title: "x" });
  expect(fake.last()?.args).not.toContain("--body-file");
});

it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, Parameters<FakeCliRunner["answer"]>[1], string]>([
  ["add with error output", () => addLibraryDocument({ title: "T", body: "b", category: "note", format: "markdown", scope: "global" }), { code: 64, stderr: " --category must be one of … \n" }, "--category must be one of …"],
  ["add without error output", () => addLibraryDocument({ title: "T", body: "b", category: "note", format: "markdown", scope: "global" }), { code: 2 }, "library add failed (exit 2)"],
  ["add with a receipt that is not stored", () => addLibraryDocument({ title: "T", body: "b", category: "note", format: "markdown", scope: "global" }), printed({ ...receipt, stored: false }), "library add printed an unrecognised report"],
  ["update with a bad receipt", () => updateLibraryDocument(id, { title: "x" }), printed({ ...receipt, bodyBytes: -1 }), "library update printed an unrecognised report"],
  ["update exiting 67", () => updateLibraryDocument(id, { title: "x" }), { code: 67, stderr: "document not found" }, "document not found"],
  ["remove exiting 2", () => removeLibraryDocument(id), { code: 2 }, "library remove failed (exit 2)"],
  ["import exiting 1", () => importLibraryDocs({ projectId: "p", root: "/r" }), { code: 1 }, "library import failed (exit 1)"],
  ["import with a bad report", () => importLibraryDocs({ projectId: "p", root: "/r" }), printed({ imported: 1 }), "library import printed an unrecognised report"],
  ["export to a file exiting 3", () => exportLibraryDocument({ id, title: "T" }, async () => "/x.md"), { code: 3 }, "library export failed (exit 3)"],
  ["a text export failing", () => exportLibraryText(id), { code: 67, stderr: "document not found: x" }, "document not found: x"],
  ["a get of a document without body", () => getLibraryDocument(id), written(doc), "library get printed an unrecognised report"],
  ["a listing that is no list", () => listLibrary(), written({ rows: [] }), "library list printed an unrecognised report"],
])("%s", async (_, call, run, text) => {
  fake.answer("library", run);
  expect(message(await call())).toBe(text);
});

it("a listing keeps its good rows when one row is malformed, and a search keeps only scored hits", async () => {
  fake.answer("library", written([doc, { ...doc, id: "b", title: null }]));
  expect(await listLibrary()).toEqual({ ok: true, value: { entries: [doc], unreadable: 1 } });
  const hit = { ...doc, score: 0.5, rank: null, distance: null, snippet: "s", sectionPath: [] };
  fake.answer("library", written([hit, { ...hit, id: "b", score: null }]));
  expect(await searchLibrary({ query: "q" })).toEqual({ ok: true, value: { entries: [hit], unreadable: 1 } });
});

it.each([
  ["no output", ""],
  ["a human line only", "removed f1000000\n"],
])("a remove that exits 0 with %s is done", async (_, stdout) => {
  fake.answer("library", { stdout });
  expect(await removeLibraryDocument(id)).toEqual({ ok: true, value: null });
});

it("the file export writes where the resolver says and answers that path", async () => {
  fake.answer("library", { stdout: "" });
  const answer = await exportLibraryDocument({ id, title: "T" }, async ({ title }) => `/home/op/.orlim/exports/library/${title}.md`, ctx);
  expect(answer).toEqual({ ok: true, value: "/home/op/.orlim/exports/library/T.md" });
  expect(fake.last()).toMatchObject({ args: ["export", id], out: true, contextId: "team-1" });
});

it("a resolver failure runs nothing", async () => {
  const answer = await exportLibraryDocument({ id, title: "T" }, async () => {
    throw new Error("no home");
  });
  expect(message(answer)).toBe("could not resolve the export path: no home");
  expect(fake.calls).toEqual([]);
});

it.each<[string, () => Promise<{ ok: boolean; error?: Error }>]>([
  ["an id that reads as an option", () => removeLibraryDocument("--all")],
  ["an empty id", () => getLibraryDocument("")],
  ["a title past the argument limit", () => addLibraryDocument({ title: "t".repeat(maxArgumentLength + 1), body: "b", category: "note", format: "markdown", scope: "global" })],
  ["a search past the argument limit", () => searchLibrary({ query: "q".repeat(maxArgumentLength + 1) })],
])("%s is refused before anything runs", async (_, call) => {
  expect((await call()).ok).toBe(false);
  expect(fake.calls).toEqual([]);
});
