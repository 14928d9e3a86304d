import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { getToasts } from "../../ui/toast-store";
import type { Project } from "../../services/projects/client";
import { installFakeRunner, printed, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { ProjectsView } from "./ProjectsView";

const docs: Project = {
  id: "p2", name: "Board docs", slug: "board-docs", root: "/src/board/docs", codeIndexable: false, parentId: "p1",
  createdAt: "2026-01-02T03:04:05Z", testCommand: null, installCommand: null, testTimeoutMs: null, sensitivePaths: [],
};
const board: Project = { ...docs, id: "p1", name: "Board", slug: "board", root: "/src/board", parentId: null, fullSuite: "ci", testCommand: ["npm", "test"] };

let fake: FakeCliRunner;
let restore: () => void;
let stored: Project[];
let failing: string | null;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  stored = [docs, board];
  failing = null;
  localStorage.clear();
  fake.on("project", ({ args }) => {
    if (args[0] === "list") return printed(stored);
    if (args[0] === failing) return { code: 2, stderr: `${args[0]} refused\n` };
    if (args[0] === "update") {
      stored = stored.map((p) => (p.id === args[1] ? { ...p, slug: args[args.indexOf("--slug") + 1] ?? p.slug } : p));
      return printed(stored.find((p) => p.id === args[1]));
    }
    return { stdout: "ok\n" };
  });
});
afterEach(() => restore());

const view = () =>
  render(
    <NavigationProvider navigate={vi.fn()} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <ProjectsView />
    </NavigationProvider>,
  );
const listCalls = () => fake.argsOf("project").filter((a) => a[0] === "list").length;
const writes = () => fake.argsOf("project").filter((a) => a[0] !== "list");

test("a refused storage write still folds the tree", async () => {
  const write = Storage.prototype.setItem;
  const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (key === "board:projects-collapsed") throw new DOMException("quota exceeded", "QuotaExceededError");
    write.call(this, key, value);
  });
  try {
    view();
    await screen.findByText("Board docs");
    fireEvent.click(screen.getByLabelText("Collapse"));
    expect(screen.queryByText("Board docs")).toBeNull();
    expect(screen.getByLabelText("Expand")).toBeTruthy();
  } finally {
    setItem.mockRestore();
  }
});

async function openDocs() {
  view();
  fireEvent.click(await screen.findByText("Board docs"));
  return screen.findByText("edit project, board-docs");
}

test("lists the tree with the child under its parent, and collapsing survives a remount", async () => {
  const first = view();
  await screen.findByText("Board docs");
  const names = () => [...document.querySelectorAll("tbody tr")].map((r) => r.getAttribute("data-project-id"));
  expect(names()).toEqual(["p1", "p2"]);
  fireEvent.click(screen.getByLabelText("Collapse"));
  expect(names()).toEqual(["p1"]);
  first.unmount();
  view();
  await screen.findByText("Board");
  expect(names()).toEqual(["p1"]);
  expect(screen.getByLabelText("Expand")).toBeTruthy();
});

// The editor opens with the focus in Name: left as it was, Escape closes the editor; typed into, Escape is the field's.
test.each([
  ["untouched", null, false],
  ["typed into", "Board handbook", true],
])("Escape in the editor's Name field %s", async (_, typed, staysOpen) => {
  await openDocs();
  const name = screen.getByLabelText("Name");
  expect(name).toHaveFocus();
  if (typed !== null) fireEvent.change(name, { target: { value: typed } });
  fireEvent.keyDown(name, { key: "Escape" });
  expect(screen.queryByText("edit project, board-docs") !== null).toBe(staysOpen);
});

test("a save sends every field of the form, and no full-suite mode for a project without one", async () => {
  await openDocs();
  fireEvent.change(screen.getByLabelText(/^Slug/), { target: { value: "handbook" } });
  fireEvent.click(screen.getByText("Save changes"));
  await screen.findByText("Board");
  await waitFor(() => expect(screen.queryByText(/edit project/)).toBeNull());
  expect(writes()).toEqual([["update", "p2", "--name", "Board docs", "--root", "/src/board/docs", "--slug", "handbook", "--no-index", "--docs-glob", ""]]);
});

test("the default mode picked in the select is stored on a project without one", async () => {
  await openDocs();
  const suite = screen.getByLabelText(/^Full suite/);
  fireEvent.change(suite, { target: { value: "never" } });
  fireEvent.change(suite, { target: { value: "before-review" } });
  fireEvent.click(screen.getByText("Save changes"));
  await waitFor(() => expect(screen.queryByText(/edit project/)).toBeNull());
  expect(writes().slice(1)).toEqual([["verification", "p2", "--full-suite", "before-review"]]);
});

test("a save whose later step fails toasts that failure, keeps the panel and reloads the project", async () => {
  await openDocs();
  const before = listCalls();
  failing = "install-command";
  fireEvent.change(screen.getByLabelText(/^Slug/), { target: { value: "handbook" } });
  const install = screen.getByRole("group", { name: "Install command" });
  fireEvent.click(within(install).getByLabelText(/None/));
  fireEvent.click(screen.getByText("Save changes"));
  await waitFor(() => expect(getToasts().map((t) => t.message)).toContain("install-command refused"));
  await waitFor(() => expect(listCalls()).toBe(before + 1));
  expect(writes().map((a) => a[0])).toEqual(["update", "install-command"]);
  expect(screen.getByText(/^edit project, /)).toBeTruthy();
  expect(screen.queryByText(/partly updated/)).toBeNull();
  failing = null;
  fireEvent.click(screen.getByText("Save changes"));
  await waitFor(() => expect(writes().map((a) => a[0])).toEqual(["update", "install-command", "update", "install-command"]));
});

test("a save whose first step fails changes nothing and leaves the panel open", async () => {
  await openDocs();
  failing = "update";
  fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Docs" } });
  fireEvent.click(screen.getByText("Save changes"));
  await waitFor(() => expect(writes().map((a) => a[0])).toEqual(["update"]));
  expect(screen.getByText("edit project, board-docs")).toBeTruthy();
  expect(screen.queryByText(/partly updated/)).toBeNull();
});

test("a failed list shows the failure in place", async () => {
  fake.answer("project", { code: 2, stderr: "db locked\n" });
  view();
  expect(await screen.findByText("project list failed, project list failed (exit 2): db locked")).toBeTruthy();
});
