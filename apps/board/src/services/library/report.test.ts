import { exportFileName, exportPathUnder, importGlob, isLibraryStoreReceipt, joinTags, parseTags } from "./report";

const id = "f1000000-0000-4000-8000-000000000001";

it.each([
  ["plain words", "Board Architecture", `board-architecture-f1000000.md`],
  ["punctuation only", "!!! ... ???", `document-f1000000.md`],
  ["accents and separators", "Ünïcode / paths\\and..dots", `n-code-paths-and-dots-f1000000.md`],
  ["a 100-character title", "a".repeat(100), `${"a".repeat(60)}-f1000000.md`],
  ["a cut that ends on a hyphen", `${"b".repeat(59)} tail`, `${"b".repeat(59)}-f1000000.md`],
])("export name of %s", (_, title, name) => {
  expect(exportFileName(title, id)).toBe(name);
});

it.each([
  ["a traversal", "../../etc/passwd", "x-------et.md"],
  ["a slash", "ab/cd", "x-ab-cd.md"],
  ["a backslash and a drive", "C:\\win", "x-C--win.md"],
])("an id with %s cannot leave the exports folder", (_, badId, name) => {
  const path = exportPathUnder("/home/op/.orlim", "x", badId);
  expect(path).toBe(`/home/op/.orlim/exports/library/${name}`);
  expect(path.slice("/home/op/.orlim/exports/library/".length)).not.toMatch(/[/\\]|\.\./);
});

it("tags are trimmed, empty ones dropped, and joined without spaces", () => {
  expect(joinTags([" auth ", "", "  ", "rfc"])).toBe("auth,rfc");
  expect(parseTags(" auth, ,rfc ,")).toEqual(["auth", "rfc"]);
  expect(importGlob("  ")).toBe("docs/**/*.md");
  expect(importGlob(" notes/*.md ")).toBe("notes/*.md");
});

const receipt = { stored: true, documentId: id, title: "T", scope: "global", category: "note", format: "markdown", projectId: null, bodyBytes: 12 };

it.each<[string, Record<string, unknown>, boolean]>([
  ["a global receipt", {}, true],
  ["a project receipt", { scope: "project", projectId: "p1" }, true],
  ["stored false", { stored: false }, false],
  ["a global one with a project", { projectId: "p1" }, false],
  ["a project one without a project", { scope: "project", projectId: null }, false],
  ["an unknown category", { category: "memo" }, false],
  ["an unknown format", { format: "pdf" }, false],
  ["negative bytes", { bodyBytes: -1 }, false],
  ["fractional bytes", { bodyBytes: 1.5 }, false],
  ["bytes past the exact integers", { bodyBytes: 2 ** 53 }, false],
])("store receipt: %s", (_, change, accepted) => {
  expect(isLibraryStoreReceipt({ ...receipt, ...change })).toBe(accepted);
});
