import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { installFakeEventSource } from "../../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../../daemons/testing/fake-fetch";
import { installFakeRunner, type FakeCliRunner } from "../../../services/testing/fake-runner";
import type { MutationReport } from "../SpecEditorPanel";
import { AuthorWithAgentPanel } from "./AuthorWithAgentPanel";
import { createDraftStore, type DraftStore } from "./draft-store";
import { memoryFiles } from "./testing/memory-files";

let fake: FakeCliRunner;
let restore: () => void;
let files: ReturnType<typeof memoryFiles>;
let store: DraftStore;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("sequence", {});
  files = memoryFiles();
  store = createDraftStore(files.deps);
});
afterEach(() => restore());

function show() {
  const reports: MutationReport[] = [];
  render(
    <AuthorWithAgentPanel
      choice={{ projects: [], nameById: new Map(), contextOfProject: new Map() }}
      builtinNames={new Set(["code-task"])}
      store={store}
      onClose={() => undefined}
      onMutated={(r) => reports.push(r)}
    />,
  );
  return reports;
}

// Types into the editor as the operator would: one change through the editor view.
function replaceText(text: string) {
  const editor = document.querySelector(".cm-editor");
  const view = editor instanceof HTMLElement ? EditorView.findFromDOM(editor) : null;
  if (!view) throw new Error("no editor");
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }));
}

const accept = () => screen.getByRole("button", { name: "Accept" });
const verbs = () => fake.argsOf("sequence").map((a) => a[0]);

test("Accept waits for a clean validation, an edit takes it away, and accepting installs and discards the draft", async () => {
  const reports = show();
  await screen.findByText("my-sequence");
  expect(accept()).toBeDisabled();
  fireEvent.click(screen.getByRole("button", { name: "Validate" }));
  await waitFor(() => expect(accept()).toBeEnabled());
  expect(screen.getByText("compiles")).toBeInTheDocument();

  replaceText("name: code-task\nversion: 1\n");
  expect(accept()).toBeDisabled();
  expect(screen.getByText(/code-task shadows the built-in sequence/)).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Validate" }));
  await waitFor(() => expect(accept()).toBeEnabled());
  fireEvent.click(accept());
  await waitFor(() => expect(reports).toEqual([{ select: { name: "code-task", scope: { kind: "global" } } }]));
  expect(fake.last()?.args.slice(0, 2)).toEqual(["create", "code-task"]);
  expect(files.files.size).toBe(0);
});

test("a draft whose name: line breaks the name rule is not installed", async () => {
  show();
  await screen.findByText("my-sequence");
  replaceText("name: -nightly\n");
  fireEvent.click(screen.getByRole("button", { name: "Validate" }));
  await waitFor(() => expect(accept()).toBeEnabled());
  fireEvent.click(accept());
  expect(await screen.findByRole("alert")).toHaveTextContent(
    "The draft's own name: line is what it will be installed under. A name may hold letters, digits, '.', '_' and '-', starting with a letter or digit.",
  );
  expect(verbs()).not.toContain("create");
});

test("unfinished new drafts are offered for resuming; drafts of existing sequences are not", async () => {
  const kept = await store.createDraft({ kind: "new" }, "name: kept\n");
  await store.createDraft({ kind: "existing", name: "nightly", scope: { kind: "global" } }, "name: nightly\n");
  if (!kept.ok) throw kept.error;
  await store.recordTurn(kept.value.handle.id, {
    instruction: "add a gate",
    jobId: "j1",
    startedAt: "t",
    endedAt: "t",
    outcome: "ok",
    summary: "",
    validateError: null,
    before: "",
  });
  show();
  expect(await screen.findByText("add a gate")).toBeInTheDocument();
  expect(screen.getAllByRole("button", { name: "Resume" })).toHaveLength(1);
  fireEvent.click(screen.getByRole("button", { name: "Resume" }));
  expect(await screen.findByText("kept")).toBeInTheDocument();
});

test("a turn whose text the operator kept out of the editor does not mark the editor's text as compiling", async () => {
  const JOB = "a1000000-0000-4000-8000-000000000001";
  const Source = installFakeEventSource();
  let status = "running";
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => (String(input).includes("/logs") ? jsonResponse(200, []) : jsonResponse(200, { id: JOB, status }))),
  );
  try {
    const kept = await store.createDraft({ kind: "new" }, "name: agent\n");
    if (!kept.ok) throw kept.error;
    await store.recordTurn(kept.value.handle.id, {
      instruction: "add a gate", jobId: JOB, startedAt: "t", endedAt: null, outcome: "pending", summary: "", validateError: null, before: "name: before\n",
    });
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Resume" }));
    await screen.findByText("agent");
    fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
    await screen.findByText("Queued: waiting for dispatch to pick this up.");
    fireEvent.click(screen.getByRole("tab", { name: "YAML" }));
    replaceText("name: mine\n");
    status = "success";
    const live = Source.open("/events").find((e) => !e.url.includes("jobId"));
    act(() => live?.send("transition", JSON.stringify({ jobId: JOB, to: "success" })));
    fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
    fireEvent.click(await screen.findByRole("button", { name: "Keep my text" }, { timeout: 3000 }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Keep my text" })).toBeNull());
    expect(accept()).toBeDisabled();
    expect(screen.queryByText("compiles")).toBeNull();
  } finally {
    vi.unstubAllGlobals();
  }
});
