import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { installFakeRunner, printed, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { SequenceDesignView } from "./SequenceDesignView";

let fake: FakeCliRunner;
let restore: () => void;
let listAnswer: ScriptedRun;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("project", printed([]));
  fake.on("sequence", () => listAnswer);
});
afterEach(() => restore());

const specs = [
  { name: "zeta", entry: "a", parallelism: "serial", version: 2, steps: [{}, {}], owner: "system", origin: { kind: "global", path: "/h/zeta.yaml" } },
  { name: "code-task", entry: "a", parallelism: "serial", version: 3, steps: [], origin: { kind: "builtin" } },
  { name: "alpha", entry: "a", parallelism: "serial", version: 1, steps: [], origin: { kind: "global", path: "/h/alpha.yaml" } },
  { name: "code-task", entry: "a", parallelism: "serial", version: 1, steps: [], origin: { kind: "global", path: "/h/code-task.yaml" } },
];
const listed = () => ({ ...printed(specs), stderr: "shadowed built-in 'code-task': a global definition takes its place\n" });
const rowKeys = () => [...document.querySelectorAll("tr[data-row-key]")].map((r) => r.getAttribute("data-row-key"));

test("a first read that fails shows the error, and Refresh loads the catalogue sorted with built-ins last", async () => {
  listAnswer = { code: 2, stderr: "state file is locked" };
  render(<SequenceDesignView />);
  expect(await screen.findByText(/sequence list failed, /)).toBeInTheDocument();
  listAnswer = listed();
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await screen.findByText("alpha");
  expect(rowKeys()).toEqual(["global:alpha", "global:code-task", "global:zeta", "builtin:code-task"]);
  expect(screen.getAllByText("fork")).toHaveLength(1);
  expect(fake.argsOf("sequence").at(-1)).toEqual(["list", "--all-projects", "--include-system"]);
});

test("a failed refresh keeps the last catalogue and says so", async () => {
  listAnswer = listed();
  render(<SequenceDesignView />);
  await screen.findByText("alpha");
  listAnswer = { code: 2, stderr: "state file is locked" };
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText(/Refreshing the sequences failed, showing the last list/)).toBeInTheDocument();
  expect(rowKeys()).toHaveLength(4);
});

test("selecting a row opens its editor; New sequence replaces it with the form", async () => {
  listAnswer = listed();
  render(<SequenceDesignView />);
  fireEvent.click(await screen.findByText("alpha"));
  expect(await screen.findByRole("region", { name: "alpha editor" })).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "New sequence" }));
  expect(await screen.findByText("new sequence")).toBeInTheDocument();
  expect(screen.queryByRole("region", { name: "alpha editor" })).toBeNull();
});

// Text put in the editor by an action (here a change the editor is given, as "Replace editor text" does) holds the panel as typing does.
test.each([
  ["left as read", null, false],
  ["given another text", "name: alpha\nversion: 2\n", true],
])("Escape from a button of an editor %s", async (_, text, staysOpen) => {
  fake.on("sequence", (call) => (call.args[0] === "source" ? { out: "name: alpha\n" } : listed()));
  render(<SequenceDesignView />);
  fireEvent.click(await screen.findByText("alpha"));
  const editor = await waitFor(() => {
    const found = EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!);
    if (!found) throw new Error("no editor");
    return found;
  });
  if (text !== null) act(() => editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } }));
  const close = screen.getByRole("button", { name: "Close" });
  close.focus();
  fireEvent.keyDown(close, { key: "Escape" });
  expect(screen.queryByRole("region", { name: "alpha editor" }) !== null).toBe(staysOpen);
});
