import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ContextDirectoryContext, emptyContextDirectory, type ContextDirectory } from "../../contexts/ContextDirectoryProvider";
import { installFakeRunner, written, type FakeCliRunner } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { LibraryView } from "./LibraryView";
import { makeDocument } from "./test-documents";

const doc = makeDocument;
const alpha = doc("a1000000-0000-4000-8000-000000000001", "Alpha notes", { tags: ["x", "y"] });
const beta = doc("b1000000-0000-4000-8000-000000000002", "Beta decisions");
const hit = { ...alpha, score: 0.91234, rank: null, distance: null, snippet: "the <<alpha>> word", sectionPath: ["Intro", "Why"] };

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("project", { stdout: "[]\n" });
  fake.on("library", ({ args }) => {
    if (args[0] === "list") return written([alpha, beta]);
    if (args[0] === "search") return written([hit]);
    if (args[0] === "get") return written({ ...alpha, body: "Body text\n", sourcePath: null });
    if (args[0] === "export") return { out: "# Alpha notes\n" };
    if (args[0] === "update") return { stdout: `${JSON.stringify({ stored: true, documentId: alpha.id, title: "Alpha", scope: "global", category: "note", format: "markdown", projectId: null, bodyBytes: 3 })}\n` };
    return { code: 2 };
  });
});
afterEach(() => restore());

const libraryCalls = (verb: string) => fake.calls.filter((c) => c.app === "library" && c.args[0] === verb);

function withContexts(ids: string[]): ContextDirectory {
  const entries = ids.map((tenantId, i) => ({ tenantId, tenantName: tenantId, default: i === 0, personal: i === 0 }));
  return { ...emptyContextDirectory, entries, multiContext: true, personalContextId: ids[0] ?? null, names: new Map(ids.map((id) => [id, id])) };
}

const view = (directory?: ContextDirectory) =>
  render(directory ? <ContextDirectoryContext.Provider value={directory}><LibraryView /></ContextDirectoryContext.Provider> : <LibraryView />);

test("lists the documents; a search waits for typing to pause, and clearing it lists again", async () => {
  view();
  expect(await screen.findByText("Beta decisions")).toBeInTheDocument();
  expect(libraryCalls("list")[0]?.args).toEqual(["list", "--brief", "--limit", "200"]);
  const search = screen.getByPlaceholderText("Search documents…");
  fireEvent.change(search, { target: { value: "alp" } });
  fireEvent.change(search, { target: { value: " alpha " } });
  expect(libraryCalls("search")).toEqual([]);
  expect(await screen.findByText("score 0.912")).toBeInTheDocument();
  expect(libraryCalls("search").map((c) => c.args)).toEqual([["search", "--query", "alpha", "--mode", "hybrid"]]);
  // Rank and distance are null: only the score shows.
  expect(screen.queryByText(/rank|dist/)).toBeNull();
  expect(screen.getByText("Intro / Why")).toBeInTheDocument();
  expect(screen.getByText("alpha").tagName).toBe("MARK");
  fireEvent.click(screen.getByRole("button", { name: "Fts" }));
  await waitFor(() => expect(libraryCalls("search").at(-1)?.args).toContain("fts"));
  fireEvent.change(search, { target: { value: "" } });
  expect(await screen.findByText("Beta decisions")).toBeInTheDocument();
  expect(libraryCalls("list")).toHaveLength(2);
});

test("one failing context is a warning beside the others' documents; all failing is the list's error", async () => {
  fake.on("library", ({ contextId }) => (contextId === "team" ? { code: 2, stderr: "team store locked" } : written([alpha])));
  const before = getToasts().length;
  const { unmount } = view(withContexts(["personal", "team"]));
  expect(await screen.findByText("Alpha notes")).toBeInTheDocument();
  await waitFor(() => expect(getToasts().slice(before).map((t) => `${t.kind}: ${t.message}`)).toContain("warning: team: team store locked"));
  expect(new Set(libraryCalls("list").map((c) => c.contextId))).toEqual(new Set(["personal", "team"]));
  unmount();
  fake.on("library", () => ({ code: 2, stderr: "locked" }));
  view(withContexts(["personal", "team"]));
  expect(await screen.findByText("library list failed, personal: locked; team: locked")).toBeInTheDocument();
});

test("empty listing and empty search say so, and a row that fails its check is counted, not shown", async () => {
  fake.on("library", ({ args }) => written(args[0] === "list" ? [{ id: "x", title: null }] : []));
  view();
  expect(await screen.findByText("No documents yet.")).toBeInTheDocument();
  expect(screen.getByText("1 document could not be read")).toBeInTheDocument();
  expect(screen.getByText("Use New document to compose one.")).toBeInTheDocument();
  fireEvent.change(screen.getByPlaceholderText("Search documents…"), { target: { value: "zzz" } });
  expect(await screen.findByText("No documents match.")).toBeInTheDocument();
});

test("a document opens in the detail; an edit of its tags alone sends only the tags and reloads", async () => {
  view();
  fireEvent.click(await screen.findByText("Alpha notes"));
  const detail = screen.getByRole("region", { name: "Library document" });
  expect(await within(detail).findByText("Body text")).toBeInTheDocument();
  fireEvent.click(within(detail).getByRole("button", { name: "Edit" }));
  const tags = screen.getByPlaceholderText("e.g. auth, rfc") as HTMLInputElement;
  expect(tags.value).toBe("x, y");
  fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
  expect(await screen.findByText("No changes to save.")).toBeInTheDocument();
  fireEvent.change(tags, { target: { value: "y, x" } });
  fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Alpha notes  " } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save changes" })));
  expect(libraryCalls("update").map((c) => c.args)).toEqual([["update", alpha.id, "--tags", "y,x"]]);
  await waitFor(() => expect(libraryCalls("list")).toHaveLength(2));
  expect(screen.queryByRole("region", { name: "Library document" })).toBeNull();
});

test("a failed create keeps the form and its input and shows the program's error", async () => {
  fake.on("library", ({ args }) => (args[0] === "add" ? { code: 64, stderr: "a project document needs --project" } : written([])));
  view();
  fireEvent.click(await screen.findByRole("button", { name: "New document" }));
  fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Fresh" } });
  fireEvent.click(screen.getByRole("button", { name: "Create document" }));
  expect(await screen.findByText("Body is required.")).toBeInTheDocument();
  fireEvent.change(screen.getByLabelText("Body"), { target: { value: "text" } });
  fireEvent.click(screen.getByRole("button", { name: "Create document" }));
  expect(await screen.findByText("a project document needs --project")).toBeInTheDocument();
  expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Fresh");
  expect(fake.leftovers()).toEqual([]);
});

test("10,000 documents draw a screenful; End reaches the last, which opens beside the list and closes on Escape", async () => {
  const many = Array.from({ length: 10_000 }, (_, i) => doc(`c${String(i).padStart(7, "0")}-0000-4000-8000-000000000000`, `Document ${i}`));
  fake.on("library", ({ args }) => {
    if (args[0] === "list") return written(many);
    if (args[0] === "get") return written({ ...many[9999], body: "Last body\n", sourcePath: null });
    return { code: 2 };
  });
  view();
  const list = await screen.findByRole("list", { name: "Documents" });
  expect(within(list).getAllByRole("listitem").length).toBeLessThan(60);
  const first = within(list).getByRole("button", { name: /^Document 0(?!\d)/ });
  first.focus();
  await act(async () => {
    fireEvent.keyDown(first, { key: "End" });
  });
  const last = document.activeElement as HTMLElement;
  expect(last).toHaveTextContent(/^Document 9999(?!\d)/);
  fireEvent.click(last);
  const panel = await screen.findByRole("region", { name: "Library document" });
  expect(await within(panel).findByText("Last body")).toBeInTheDocument();
  expect(panel.closest("[data-testid='detail-panel']")?.contains(document.activeElement)).toBe(true);
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("region", { name: "Library document" })).toBeNull());
  expect(document.activeElement).toBe(last);
});
