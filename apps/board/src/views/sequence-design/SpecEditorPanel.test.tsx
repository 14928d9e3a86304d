import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { Activity } from "react";
import { EditorView } from "@codemirror/view";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import type { SequenceSpec } from "../../services/sequence/records";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { createDraftStore } from "./authoring/draft-store";
import { memoryFiles } from "./authoring/testing/memory-files";
import { SpecEditorPanel, type MutationReport } from "./SpecEditorPanel";

const KEPT = "0b000000-0000-4000-8000-00000000000b";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => restore());

const spec = (name: string, fields: Partial<SequenceSpec> = {}): SequenceSpec => ({
  name,
  entry: "a",
  parallelism: "serial",
  version: 1,
  steps: [],
  origin: { kind: "global", path: `/h/.orlim/sequences/${name}.yaml` },
  ...fields,
});

function show(s: SequenceSpec, files = memoryFiles()) {
  const reports: MutationReport[] = [];
  render(
    <SpecEditorPanel
      spec={s}
      contextId={null}
      builtinNames={new Set()}
      store={createDraftStore(files.deps)}
      onClose={() => undefined}
      onMutated={(r) => reports.push(r)}
    />,
  );
  return reports;
}

const button = (name: string) => screen.getByRole("button", { name });

test("a built-in sequence reads no source, offers no Delete, disables Save and keeps Clone with its reason", () => {
  fake.answer("sequence", {});
  show(spec("code-task", { origin: { kind: "builtin" } }));
  expect(screen.getByText("No YAML source")).toBeInTheDocument();
  expect(screen.getByText("'code-task' is a built-in sequence: it is code-defined and has no YAML source to edit.")).toBeInTheDocument();
  expect(fake.calls).toEqual([]);
  expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  expect(button("Save")).toBeDisabled();
  expect(button("Clone")).toBeEnabled();
  expect(button("Clone").parentElement).toHaveAttribute(
    "title",
    "'code-task' is a built-in sequence and there is nothing to copy: orlim cannot yet emit a built-in as YAML.",
  );
});

test("a system sequence loads read-only with the chat composer disabled and no Delete", async () => {
  fake.answer("sequence", { out: "name: janitor\nowner: system\n" });
  show(spec("janitor", { owner: "system" }));
  await waitFor(() => expect(document.querySelector(".cm-content")).toHaveAttribute("contenteditable", "false"));
  expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
  expect(await screen.findByLabelText("Your request")).toBeDisabled();
});

test("a delete refusal shows in the panel with the sequence's name; a delete clears the selection", async () => {
  fake.on("sequence", (call) =>
    call.args[0] === "source" ? { out: "name: mine\n" } : { code: 68, stderr: "/tmp/orlim-sequence-0a.txt: in use by a schedule" },
  );
  const reports = show(spec("mine"));
  await screen.findByRole("tab", { name: "YAML" });
  fireEvent.click(button("Delete"));
  await afterConfirmPause();
  fireEvent.click(button("Confirm delete?"));
  expect(await screen.findByRole("alert")).toHaveTextContent("mine: in use by a schedule");
  expect(reports).toEqual([]);
  fake.on("sequence", () => ({}));
  fireEvent.click(button("Delete"));
  await afterConfirmPause();
  fireEvent.click(button("Confirm delete?"));
  await waitFor(() => expect(reports).toEqual([{ select: null }]));
});

test("a chat turn that changed the source and compiles marks it as compiling, ready to save", async () => {
  const JOB = "a1000000-0000-4000-8000-000000000001";
  let status = "running";
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      if (init.method === "POST") return jsonResponse(200, { jobId: JOB });
      return String(input).includes("/logs") ? jsonResponse(200, []) : jsonResponse(200, { id: JOB, status });
    }),
  );
  // After the fetch above, which answers every other request.
  const Source = installFakeEventSource();
  try {
    fake.on("sequence", (call) => (call.args[0] === "source" ? { out: "name: mine\n" } : {}));
    const files = memoryFiles({ uuids: ["0a000000-0000-4000-8000-00000000000a"] });
    show(spec("mine"), files);
    fireEvent.click(await screen.findByRole("tab", { name: "Chat" }));
    fireEvent.change(await screen.findByLabelText("Your request"), { target: { value: "add a gate" } });
    fireEvent.click(button("Send"));
    await screen.findByText("Queued: waiting for dispatch to pick this up.");
    files.files.set("/host/.orlim/sequence-drafts/0a000000-0000-4000-8000-00000000000a/draft.yaml", "name: mine\n# gate\n");
    status = "success";
    const live = Source.open("/events").find((e) => !e.url.includes("jobId"));
    await act(async () => live?.send("transition", JSON.stringify({ jobId: JOB, to: "success" })));
    expect(await screen.findByText("compiles", {}, { timeout: 3000 })).toBeInTheDocument();
    expect(screen.getByText("unsaved")).toBeInTheDocument();
    expect(button("Save")).toBeEnabled();
  } finally {
    vi.unstubAllGlobals();
  }
});

test.each([
  ["the drafts folder cannot be listed", "readDir", "/sequence-drafts", 1, "could not list drafts: EIO"],
  ["the kept draft cannot be read", "readTextFile", "/draft.yaml", 1, `could not read draft ${KEPT}: EIO`],
  ["the kept session cannot be read once open", "readTextFile", "/draft.yaml", 2, `could not read draft ${KEPT}: EIO`],
] as const)("when %s the chat shows why and makes no second draft; the next opening finds the kept conversation", async (_, op, suffix, nth, message) => {
  fake.on("sequence", (call) => (call.args[0] === "source" ? { out: "name: mine\n" } : {}));
  const files = memoryFiles({ uuids: [KEPT] });
  const store = createDraftStore(files.deps);
  await store.createDraft({ kind: "existing", name: "mine", scope: { kind: "global" } }, "name: mine\n");
  const turn = { instruction: "add a gate", jobId: "a1000000-0000-4000-8000-000000000001", startedAt: "t", endedAt: "t", outcome: "ok", summary: "Added a gate.", validateError: null, before: "name: mine\n" } as const;
  await store.recordTurn(KEPT, turn);
  let seen = 0;
  const inner = files.deps[op] as (path: string) => Promise<never>;
  const deps = {
    ...files.deps,
    [op]: async (path: string) => {
      if (path.endsWith(suffix) && ++seen === nth) throw new Error("EIO");
      return inner(path);
    },
  };
  show(spec("mine"), { ...files, deps });
  const tab = async (name: string) => fireEvent.click(await screen.findByRole("tab", { name }));
  await tab("Chat");
  expect(await screen.findByText("No draft to edit")).toBeInTheDocument();
  expect(screen.getByText(message)).toBeInTheDocument();
  await tab("YAML");
  await tab("Chat");
  expect(await screen.findByText("Added a gate.")).toBeInTheDocument();
  expect(screen.getByText("add a gate")).toBeInTheDocument();
  const folders = [...files.dirs].filter((d) => /\/sequence-drafts\/[^/]+$/.test(d));
  expect(folders).toEqual([`/host/.orlim/sequence-drafts/${KEPT}`]);
});

test.each([
  ["a global row keeps its open chat: its source is read the same in any context", { kind: "global", path: "/h/.orlim/sequences/mine.yaml" }, 1, true],
  ["a project row is read again from the context it now belongs to", { kind: "project", projectId: "p1", path: "/r/.orlim/sequences/mine.yaml" }, 2, false],
] as const)("when the row's context becomes known after the panel opened, %s", async (_, origin, reads, chatKept) => {
  fake.on("sequence", (call) => (call.args[0] === "source" ? { out: "name: mine\n" } : {}));
  const store = createDraftStore(memoryFiles().deps);
  const panel = (contextId: string | null) => (
    <SpecEditorPanel
      spec={spec("mine", { origin })}
      contextId={contextId}
      builtinNames={new Set()}
      store={store}
      onClose={() => undefined}
      onMutated={() => undefined}
    />
  );
  const view = render(panel(null));
  fireEvent.click(await screen.findByRole("tab", { name: "Chat" }));
  await screen.findByText("Nothing asked yet.");
  view.rerender(panel("c-personal"));
  await waitFor(() => expect(fake.argsOf("sequence").filter((a) => a[0] === "source")).toHaveLength(reads));
  await screen.findByRole("tab", { name: "YAML" });
  expect(screen.queryByText("Nothing asked yet.") !== null).toBe(chatKept);
});

// While a project row's source is read again, and after that read failed, the
// old text is gone: Validate and Save have nothing the operator cannot see.
test("Validate and Save act on no hidden text while the source is read again or after that read failed", async () => {
  let reads = 0;
  let release: (run: { code: number; stderr: string }) => void = () => undefined;
  fake.on("sequence", (call) => {
    if (call.args[0] !== "source") return {};
    reads += 1;
    return reads === 1 ? { out: "name: mine\n" } : new Promise((resolve) => (release = resolve));
  });
  const panel = (contextId: string | null) => (
    <SpecEditorPanel
      spec={spec("mine", { origin: { kind: "project", projectId: "p1", path: "/r/.orlim/sequences/mine.yaml" } })}
      contextId={contextId}
      builtinNames={new Set()}
      store={createDraftStore(memoryFiles().deps)}
      onClose={() => undefined}
      onMutated={() => undefined}
    />
  );
  const view = render(panel(null));
  const editor = await waitFor(() => {
    const found = EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement);
    if (!found) throw new Error("no editor");
    return found;
  });
  act(() => editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: "name: mine\n# edited\n" } }));
  expect(button("Validate")).toBeEnabled();
  expect(button("Save")).toBeEnabled();

  view.rerender(panel("c-personal"));
  expect(await screen.findByText("Loading source…")).toBeInTheDocument();
  expect(button("Validate")).toBeDisabled();
  expect(button("Save")).toBeDisabled();
  expect(screen.queryByText("unsaved")).toBeNull();

  await act(async () => release({ code: 2, stderr: "no such sequence in this context" }));
  expect(await screen.findByText("No YAML source")).toBeInTheDocument();
  expect(button("Validate")).toBeDisabled();
  expect(button("Save")).toBeDisabled();
  fireEvent.click(button("Validate"));
  expect(fake.argsOf("sequence").filter((a) => a[0] === "validate")).toEqual([]);
});

test("hidden and shown again, the unsaved text, its mark and the chat tab stay, and the source is not read again", async () => {
  fake.answer("sequence", { out: "name: mine\n" });
  const s = spec("mine");
  const store = createDraftStore(memoryFiles().deps);
  const panel = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <SpecEditorPanel spec={s} contextId={null} builtinNames={new Set()} store={store} onClose={() => undefined} onMutated={() => undefined} />
    </Activity>
  );
  const view = render(panel("visible"));
  const editor = await waitFor(() => {
    const found = EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement);
    if (!found) throw new Error("no editor");
    return found;
  });
  act(() => editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: "name: mine\n# edited\n" } }));
  fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
  const reads = fake.calls.length;
  view.rerender(panel("hidden"));
  await act(async () => {});
  view.rerender(panel("visible"));
  await act(async () => {});
  expect(fake.calls.length).toBe(reads);
  expect(screen.getByText("unsaved")).toBeInTheDocument();
  expect(screen.getByRole("tab", { name: "Chat" })).toHaveAttribute("aria-selected", "true");
  fireEvent.click(screen.getByRole("tab", { name: "YAML" }));
  expect(EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)?.state.doc.toString()).toBe("name: mine\n# edited\n");
});
