// Worlds of the "pressed twice" table that the read tables have no use for:
// a view in the state that offers an action (no Deputy yet, a running job, a
// sequence with its source, an open draft).
import { fireEvent, screen } from "@testing-library/react";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { printed } from "../../services/testing/fake-runner";
import { deputyInstance } from "../deputy/testing/instance";
import { AuthorWithAgentPanel } from "../sequence-design/authoring/AuthorWithAgentPanel";
import { createDraftStore } from "../sequence-design/authoring/draft-store";
import { memoryFiles } from "../sequence-design/authoring/testing/memory-files";
import { ok } from "../../bridge/result";
import { ChatTab } from "../sequence-design/authoring/ChatTab";
import { deputy, memory, sequenceDesign } from "./view-worlds";
import { ViewShell, type ReadsWorld, type ViewReadsRow } from "./view-reads";

const foremanReport = { overall: "green", checkedAt: "2026-12-16T00:00:00Z", services: {}, supervisor: { running: true, pid: 1 } };

/** No Deputy yet: the start form; once started, the status has the instance. */
export const deputyNone: ViewReadsRow = {
  ...deputy,
  view: "Deputy, no instance",
  script: (world: ReadsWorld) => {
    world.fake.on("deputy", ({ args }) => {
      if (args[0] === "status")
        return world.read(() =>
          world.phase === "before" ? { code: 67, stderr: "no deputy" } : printed({ liveGates: [], turnSpendUsd: 0, activity: null, instance: deputyInstance(), rails: [] }),
        );
      if (args[0] === "ledger") return printed({ instanceId: "inst-1", entries: [] });
      if (args[0] === "start") return printed(deputyInstance());
      return { code: 2, stderr: "unexpected" };
    });
    world.fake.on("messaging", () => printed([]));
    world.fake.on("project", () => printed([{ id: "p1", name: "Harbour", slug: "harbour", root: "/src/harbour", codeIndexable: true }]));
    world.fake.on("foreman", () => printed(foremanReport));
  },
  shows: { before: "No Deputy is running", after: "Ship the harbour release" },
  typed: undefined,
};

/** The designer on a global sequence with its source. */
export const specEditor: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design, a sequence's editor",
  script: (world) => {
    sequenceDesign.script(world);
    world.fake.around("sequence", (call, next) => {
      if (call.args[0] === "source") return { out: "name: nightly-triage\nsteps: 1\n" };
      if (call.args[0] === "validate" || call.args[0] === "edit") return {};
      return next(call);
    });
  },
  ready: async (world) => {
    fireEvent.click(screen.getByText("nightly-triage"));
    await world.settle();
  },
};

/** The "Author with agent" panel on a fresh draft, its files in memory. */
export const authorWithAgent: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design, author with agent",
  script: (world) => {
    vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
    world.fake.on("sequence", () => ({}));
  },
  render: () => {
    const store = createDraftStore(memoryFiles().deps);
    return (
      <ViewShell>
        <AuthorWithAgentPanel
          choice={{ projects: [], nameById: new Map(), contextOfProject: new Map() }}
          builtinNames={new Set()}
          store={store}
          onClose={() => undefined}
          onMutated={() => undefined}
        />
      </ViewShell>
    );
  },
  // The panel reads nothing again: time going by.
  refresh: (world) => world.advance(1_000),
};

/** Memory in review mode, where the judge's controls are. */
export const memoryReview: ViewReadsRow = { ...memory, view: "Memory, review", ready: undefined };

export const authoringJobId = "a7000000-0000-4000-8000-000000000007";
const chatText = "name: my-sequence\nsteps: 1\n";

/** The authoring chat of a draft whose last turn is still running. */
export const authoringChat: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design, the authoring chat",
  script: (world) => {
    const job = { id: authoringJobId, status: "running", caller: "board", priority: 3, queuedAt: "2026-12-16T00:00:00Z" };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL) => {
        const url = String(input);
        if (url.includes("/logs")) return jsonResponse(200, []);
        return url.endsWith(`/jobs/${authoringJobId}`) ? jsonResponse(200, job) : jsonResponse(404, { error: "no" });
      }),
    );
    world.fake.on("sequence", () => ({}));
  },
  render: () => {
    const store = createDraftStore(memoryFiles().deps);
    const turn = { instruction: "Add a step", jobId: authoringJobId, startedAt: "2026-12-16T00:00:00Z", endedAt: null, outcome: "pending" as const, summary: "", validateError: null, before: chatText };
    const chat = {
      openSession: async () => {
        const created = await store.createDraft({ kind: "new" }, chatText);
        if (!created.ok) return created;
        await store.recordTurn(created.value.handle.id, turn);
        return ok(created.value.handle);
      },
      store,
      verdict: undefined,
      onTurnComplete: () => undefined,
    };
    return (
      <ViewShell>
        <ChatTab draft={{ name: "my-sequence", scope: { kind: "global" }, text: chatText, savedText: chatText }} onChange={() => undefined} readOnly={false} chat={chat} />
      </ViewShell>
    );
  },
  refresh: (world) => world.advance(1_000),
};
