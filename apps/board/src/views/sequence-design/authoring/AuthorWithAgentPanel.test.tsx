import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { Activity } from "react";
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

// Types into the editor as the operator would: one change through the editor view,
// once the editor is up (it mounts after the draft's name shows).
async function replaceText(text: string) {
  const view = await waitFor(() => {
    const editor = document.querySelector(".cm-editor");
    const found = editor instanceof HTMLElement ? EditorView.findFromDOM(editor) : null;
    if (!found) throw new Error("no editor");
    return found;
  });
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

  await replaceText("name: code-task\nversion: 1\n");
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
  await replaceText("name: -nightly\n");
  fireEvent.click(screen.getByRole("button", { name: "Validate" }));
  await waitFor(() => expect(accept()).toBeEnabled());
  fireEvent.click(accept());
  expect(await screen.findByRole("alert")).toHaveTextContent(
    "The draft's own name: line is what it will be installed under. A name may hold letters, digits, '.', '_' and '-', starting with a letter or digit.",
  );
  expect(verbs()).not.toContain("create");
});

test.each([
  ["name: nightly\n", "nightly"],
  ["version: 1\n", "unnamed draft"],
  ["name: [not, text]\n", "unnamed draft"],
])("the draft of %j is shown and its editor named as %j", async (text, name) => {
  show();
  await screen.findByText("my-sequence");
  await replaceText(text);
  expect(await screen.findByText(name)).toBeInTheDocument();
  expect(screen.getByLabelText(`${name} source`)).toHaveClass("cm-content");
});

test("a draft that cannot be made leaves no folder, says why, and opens once pressed again", async () => {
  const { writeTextFile } = files.deps;
  let full = true;
  files.deps.writeTextFile = async (path, text) => {
    if (full) throw new Error(`failed to write file at path: ${path} with error: no space left on device`);
    await writeTextFile(path, text);
  };
  const props = {
    choice: { projects: [], nameById: new Map(), contextOfProject: new Map() },
    builtinNames: new Set<string>(),
    store,
    onClose: () => undefined,
    onMutated: () => undefined,
  };
  const { rerender } = render(<AuthorWithAgentPanel {...props} retry={1} />);
  expect(await screen.findByText(/^could not create the draft: failed to write file at path: .+ with error: no space left on device$/)).toBeInTheDocument();
  expect([...files.dirs].filter((d) => d.includes("/sequence-drafts/"))).toEqual([]);

  // "Author with agent" pressed again, still full: tried again, and says so again.
  rerender(<AuthorWithAgentPanel {...props} retry={2} />);
  await waitFor(() => expect([...files.removed]).toHaveLength(2));
  expect(await screen.findByText(/^could not create the draft: failed to write file at path: .+ with error: no space left on device$/)).toBeInTheDocument();

  full = false;
  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(await screen.findByText("my-sequence")).toBeInTheDocument();
  expect([...files.files.keys()].filter((p) => p.endsWith("session.json"))).toHaveLength(1);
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

test("hidden and shown again, an open draft stays with the text typed since it opened", async () => {
  const kept = await store.createDraft({ kind: "new" }, "name: kept\n");
  if (!kept.ok) throw kept.error;
  const panel = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <AuthorWithAgentPanel
        choice={{ projects: [], nameById: new Map(), contextOfProject: new Map() }}
        builtinNames={new Set()}
        store={store}
        onClose={() => undefined}
        onMutated={() => undefined}
      />
    </Activity>
  );
  const view = render(panel("visible"));
  fireEvent.click(await screen.findByRole("button", { name: "Resume" }));
  await screen.findByText("kept");
  await replaceText("name: typed-since\n");
  view.rerender(panel("hidden"));
  await act(async () => {});
  view.rerender(panel("visible"));
  await act(async () => {});
  expect(screen.queryByRole("button", { name: "Resume" })).toBeNull();
  expect(screen.getByText("typed-since")).toBeInTheDocument();
});

describe("a finished turn", () => {
  const JOB = "a1000000-0000-4000-8000-000000000001";
  const agentText = "name: agent\nbroken: [\n";
  let status: string;
  let prompts: string[];
  let Source: ReturnType<typeof installFakeEventSource>;
  beforeEach(() => {
    status = "running";
    prompts = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
        if (init.method === "POST" && String(input).endsWith("/jobs")) {
          prompts.push(JSON.parse(String(init.body)).payload.prompt);
          return jsonResponse(200, { jobId: "b2000000-0000-4000-8000-000000000002" });
        }
        return String(input).includes("/logs") ? jsonResponse(200, []) : jsonResponse(200, { id: JOB, status });
      }),
    );
    // After the fetch above, which answers every other request.
    Source = installFakeEventSource();
    // The program compiles every text but one with "broken:" in it, and names the text's first line.
    fake.on("sequence", ({ args }) => {
      const text = args[0] === "validate" ? (fake.textOf(args[1] ?? "") ?? "") : "";
      return text.includes("broken:") ? { code: 1, stderr: `unknown key broken after ${text.split("\n")[0]}` } : {};
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  // A resumed draft whose pending turn's job is running; the chat is open on it.
  async function resumeTurn(before: string) {
    const kept = await store.createDraft({ kind: "new" }, before);
    if (!kept.ok) throw kept.error;
    await store.recordTurn(kept.value.handle.id, {
      instruction: "add a gate", jobId: JOB, startedAt: "t", endedAt: null, outcome: "pending", summary: "", validateError: null, before,
    });
    const reports = show();
    fireEvent.click(await screen.findByRole("button", { name: "Resume" }));
    fireEvent.click(await screen.findByRole("tab", { name: "Chat" }));
    await screen.findByText("Queued: waiting for dispatch to pick this up.");
    return { id: kept.value.handle.id, reports };
  }

  // The agent writes the draft file and its job succeeds.
  async function agentWrites(id: string, text: string) {
    await store.writeDraftText(id, text);
    status = "success";
    const live = Source.open("/events").find((e) => !e.url.includes("jobId"));
    await act(async () => live?.send("transition", JSON.stringify({ jobId: JOB, to: "success" })));
  }

  test("a turn that changed the draft and compiles enables Accept, which installs the agent's text", async () => {
    const { id, reports } = await resumeTurn("name: before\n");
    await agentWrites(id, "name: agent\nversion: 1\n");
    await waitFor(() => expect(accept()).toBeEnabled(), { timeout: 3000 });
    expect(screen.getByText("compiles")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(accept());
    await waitFor(() => expect(reports).toEqual([{ select: { name: "agent", scope: { kind: "global" } } }]));
    const created = fake.argsOf("sequence").find((a) => a[0] === "create");
    expect(created?.slice(0, 2)).toEqual(["create", "agent"]);
  });

  test("a turn that does not compile shows its errors and keeps Accept disabled", async () => {
    const { id } = await resumeTurn("name: before\n");
    await agentWrites(id, agentText);
    expect(await screen.findByRole("alert", {}, { timeout: 3000 })).toHaveTextContent("unknown key broken after name: agent");
    expect(accept()).toBeDisabled();
  });

  test.each([
    ["compiles", "name: mine\n", true],
    ["does not compile", "name: mine\nbroken: [\n", false],
  ])("after Keep my text the host's verdict is of the operator's own text, which %s", async (_, mine, valid) => {
    const { id } = await resumeTurn("name: before\n");
    fireEvent.click(screen.getByRole("tab", { name: "YAML" }));
    await replaceText(mine);
    await agentWrites(id, agentText);
    fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
    fireEvent.click(await screen.findByRole("button", { name: "Keep my text" }, { timeout: 3000 }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Keep my text" })).toBeNull());
    await waitFor(() => expect(screen.getByRole("button", { name: "Validate" })).toBeEnabled());
    // The agent's errors stay with its turn in the conversation, not in the host's red block.
    expect(screen.getByText("unknown key broken after name: agent")).not.toHaveAttribute("role", "alert");
    if (valid) {
      await waitFor(() => expect(accept()).toBeEnabled());
      expect(screen.queryByRole("alert")).toBeNull();
    } else {
      expect(await screen.findByRole("alert")).toHaveTextContent("unknown key broken after name: mine");
      expect(accept()).toBeDisabled();
    }
    // The next turn tells the agent what the compiler said of the text it is sent.
    fireEvent.change(screen.getByLabelText("Your request"), { target: { value: "go on" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(prompts).toHaveLength(1));
    const said = /## What the compiler last said about it\n\n(.*)\n/.exec(prompts[0] ?? "")?.[1];
    expect(said).toBe(valid ? "It compiles cleanly." : "unknown key broken after name: mine");
    expect(prompts[0]).toContain(`\`\`\`yaml\n${mine}\`\`\``);
  });
});
