import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { failWith, ok } from "../../../bridge/result";
import { installFakeEventSource, type FakeEventSource } from "../../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../../daemons/testing/fake-fetch";
import { installFakeRunner, type FakeCliRunner } from "../../../services/testing/fake-runner";
import { EditorTabs } from "../EditorTabs";
import type { EditorDraft } from "../model";
import { ChatTab, type AuthoringChat, type TurnResult } from "./ChatTab";
import { createDraftStore, type DraftStore, type DraftTurn } from "./draft-store";
import { memoryFiles } from "./testing/memory-files";

const ID = "0a000000-0000-4000-8000-00000000000a";
const JOB = "a1000000-0000-4000-8000-000000000001";

let fake: FakeCliRunner;
let restore: () => void;
let Source: typeof FakeEventSource;
let job: { status: number; body: unknown };
let store: DraftStore;
let files: ReturnType<typeof memoryFiles>;
// The daemon's answers to every request but the event streams'.
let http: ReturnType<typeof vi.fn<typeof fetch>>;

beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  fake.answer("sequence", {});
  job = { status: 200, body: { id: JOB, status: "running" } };
  http = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = String(input);
      if (init.method === "POST" && url.endsWith("/jobs")) return jsonResponse(200, { jobId: "b2000000-0000-4000-8000-000000000002" });
      if (url.includes("/logs")) return job.status === 404 ? jsonResponse(404, { error: "no" }) : jsonResponse(200, []);
      return jsonResponse(job.status, job.body);
    });
  vi.stubGlobal("fetch", http);
  // After the fetch above, which answers every other request.
  Source = installFakeEventSource();
  files = memoryFiles({ uuids: [ID] });
  store = createDraftStore(files.deps);
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
});

const turn = (fields: Partial<DraftTurn> = {}): DraftTurn => ({
  instruction: "add a gate",
  jobId: JOB,
  startedAt: "2026-03-01T12:00:00.000Z",
  endedAt: null,
  outcome: "pending",
  summary: "",
  validateError: null,
  before: "name: before\n",
  ...fields,
});

async function draftWith(turns: DraftTurn[], text = "name: agent\n") {
  await store.createDraft({ kind: "new" }, text);
  for (const t of turns) await store.recordTurn(ID, t);
}

function show(text: string) {
  const changes: string[] = [];
  const results: TurnResult[] = [];
  const chat: AuthoringChat = {
    openSession: async () => {
      const read = await store.readDraft(ID);
      if (!read.ok) throw read.error;
      return ok(read.value.handle);
    },
    store,
    verdict: undefined,
    onTurnComplete: (r) => results.push(r),
  };
  const draft = (t: string): EditorDraft => ({ name: "x", scope: { kind: "global" }, text: t, savedText: t });
  const view = render(<ChatTab draft={draft(text)} onChange={(t) => changes.push(t)} readOnly={false} chat={chat} />);
  const edit = (t: string) => view.rerender(<ChatTab draft={draft(t)} onChange={(c) => changes.push(c)} readOnly={false} chat={chat} />);
  return { changes, results, edit };
}

const recorded = async () => {
  const read = await store.readDraft(ID);
  return read.ok ? read.value.session.turns : [];
};

test("a pending turn whose job the daemon no longer knows ends as failed, and sending works again", async () => {
  await draftWith([turn()]);
  job = { status: 404, body: { error: "not found" } };
  show("name: before\n");
  await screen.findByText("The turn did not finish; the draft is unchanged.");
  expect((await recorded()).map((t) => t.outcome)).toEqual(["error"]);
  fireEvent.change(screen.getByLabelText("Your request"), { target: { value: "try again" } });
  expect(screen.getByRole("button", { name: "Send" })).toBeEnabled();
});

test.each([
  ["Replace editor text", ["name: agent\n"], "name: agent\n"],
  ["Keep my text", [], "name: mine\n"],
])("a finished turn does not overwrite editor text changed meanwhile without asking; %s completes the turn with the text the editor holds", async (choice, kept, held) => {
  await draftWith([turn()]);
  const { changes, results, edit } = show("name: before\n");
  await screen.findByText("Queued: waiting for dispatch to pick this up.");
  edit("name: mine\n");
  job = { status: 200, body: { id: JOB, status: "success" } };
  const live = Source.open("/events").find((s) => !s.url.includes("jobId"));
  await act(async () => live?.send("transition", JSON.stringify({ jobId: JOB, to: "success" })));
  await screen.findByText(/The editor changed while the agent worked/, {}, { timeout: 3000 });
  expect(changes).toEqual([]);
  expect(results).toEqual([]);
  expect((await recorded()).map((t) => t.outcome)).toEqual(["ok"]);
  fireEvent.click(screen.getByRole("button", { name: choice }));
  expect(changes).toEqual(kept);
  await waitFor(() => expect(results).toEqual([{ text: held, valid: true, errors: null }]));
});

test("a draft that failed to open is tried again the next time the Chat tab opens", async () => {
  await draftWith([]);
  let attempts = 0;
  const chat: AuthoringChat = {
    openSession: async () => {
      attempts += 1;
      if (attempts === 1) return failWith("could not create the draft: disk full");
      const read = await store.readDraft(ID);
      return read.ok ? ok(read.value.handle) : read;
    },
    store,
    verdict: undefined,
    onTurnComplete: () => {},
  };
  const draft: EditorDraft = { name: "x", scope: { kind: "global" }, text: "name: x\n", savedText: "name: x\n" };
  render(<EditorTabs draft={draft} onChange={() => {}} spec={null} readOnly={false} chat={chat} />);
  fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
  expect(await screen.findByText("could not create the draft: disk full")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("tab", { name: "YAML" }));
  fireEvent.click(screen.getByRole("tab", { name: "Chat" }));
  expect(await screen.findByText("Nothing asked yet.")).toBeInTheDocument();
  expect(attempts).toBe(2);
});

test("revert puts the turn's earlier text into the file and the editor at once, also after an edit", async () => {
  await draftWith([turn({ outcome: "ok", endedAt: "t", summary: "Added a gate." })]);
  const { changes, results, edit } = show("name: agent\n");
  const draftFile = () => files.files.get(`/host/.orlim/sequence-drafts/${ID}/draft.yaml`);
  fireEvent.click(await screen.findByRole("button", { name: "Revert this turn" }));
  await waitFor(() => expect(changes).toEqual(["name: before\n"]));
  expect(draftFile()).toBe("name: before\n");

  edit("name: before\n");
  edit("name: mine\n");
  files.files.set(`/host/.orlim/sequence-drafts/${ID}/draft.yaml`, "name: mine\n");
  fireEvent.click(screen.getByRole("button", { name: "Revert this turn" }));
  await waitFor(() => expect(changes).toEqual(["name: before\n", "name: before\n"]));
  expect(draftFile()).toBe("name: before\n");
  expect(screen.queryByText(/The editor changed while the agent worked/)).toBeNull();
  expect(results).toEqual([
    { text: "name: before\n", valid: true, errors: null },
    { text: "name: before\n", valid: true, errors: null },
  ]);
  expect((await recorded())[0]?.outcome).toBe("ok");
});

test("send writes the editor's text into the draft, enqueues one job and records a pending turn", async () => {
  await draftWith([]);
  show("name: edited\n");
  await screen.findByText("Nothing asked yet.");
  fireEvent.change(screen.getByLabelText("Your request"), { target: { value: "  add a gate  " } });
  fireEvent.click(screen.getByRole("button", { name: "Send" }));
  await waitFor(async () => expect((await recorded()).map((t) => [t.instruction, t.outcome, t.before])).toEqual([["add a gate", "pending", "name: edited\n"]]));
  expect(files.files.get(`/host/.orlim/sequence-drafts/${ID}/draft.yaml`)).toBe("name: edited\n");
  const posts = http.mock.calls.filter(([, init]) => init?.method === "POST");
  expect(posts).toHaveLength(1);
  const body = JSON.parse(String(posts[0]?.[1]?.body)) as { priority: number; force: boolean; caller: string; payload: { project: { workingDir: string } } };
  expect([body.priority, body.force, body.caller, body.payload.project.workingDir]).toEqual([1, true, "board", `/cli/.orlim/sequence-drafts/${ID}`]);
  expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
});
