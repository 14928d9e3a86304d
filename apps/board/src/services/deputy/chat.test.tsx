import { Activity } from "react";
import { act, render } from "@testing-library/react";
import { err, failWith, ok } from "../../bridge/result";
import type { SessionEvent } from "../../daemons/session-stream";
import { charterPresets, type DeputyInstance } from "./records";
import { DeputyChatProvider, useCloseChatOnInstanceChange, useDeputyChat, type DeputyChatDeps, type DeputyChatValue } from "./chat";

const instance: DeputyInstance = {
  id: "i1",
  projectId: "p1",
  projectName: "Board",
  goal: "old",
  instructions: "",
  createdAt: "t",
  updatedAt: "t",
  contextId: null,
  preset: null,
  endedAt: null,
  charter: charterPresets["check-with-me"],
  state: "active",
};

// A session's event stream that the test feeds, ended or failed at will.
function feed() {
  const queue: (SessionEvent | "end" | Error)[] = [];
  let wake: () => void = () => {};
  let said: (problem: string | null) => void = () => {};
  return {
    push(item: SessionEvent | "end" | Error) {
      queue.push(item);
      wake();
    },
    // What the stream says of itself while it reconnects.
    say(problem: string | null) {
      said(problem);
    },
    async *events(_: string, signal?: AbortSignal, onProblem?: (problem: string | null) => void): AsyncGenerator<SessionEvent, void, undefined> {
      said = onProblem ?? (() => {});
      for (;;) {
        while (queue.length === 0) {
          if (signal?.aborted) return;
          await new Promise<void>((resolve) => {
            wake = resolve;
            signal?.addEventListener("abort", () => resolve(), { once: true });
          });
        }
        const item = queue.shift()!;
        if (item === "end") return;
        if (item instanceof Error) throw item;
        yield item;
      }
    },
  };
}

function setup(overrides: Partial<DeputyChatDeps> = {}, openStatus = 200) {
  const stream = feed();
  const calls: string[] = [];
  let sessions = 0;
  const deps: DeputyChatDeps = {
    chatContext: async () =>
      ok({ instanceId: "i1", chatSessionId: "cs1", caller: "deputy-chat", tokenFile: "/tmp/t", payload: { kind: "chat" } }),
    client: {
      openSession: async () => {
        calls.push("openSession");
        if (openStatus !== 200) return err({ status: openStatus, message: `HTTP ${openStatus}` });
        return ok({ sessionId: `s${++sessions}`, state: "live", turns: 0, resumeSessionId: null });
      },
      postMessage: async (id, text) => {
        calls.push(`post ${id} ${text}`);
        return ok({ sessionId: id, state: "live", turns: 1, resumeSessionId: null });
      },
      closeSession: async (id) => {
        calls.push(`closeSession ${id}`);
        return ok({ sessionId: id, state: "closed", turns: 1, resumeSessionId: null });
      },
      sessionEvents: (id, signal, onProblem) => stream.events(id, signal, onProblem),
    },
    transition: async (kind) => {
      calls.push(`transition ${kind}`);
      return ok({ ...instance, state: kind === "pause" ? "paused" : kind === "end" ? "ended" : "active" });
    },
    edit: async (_, changes) => {
      calls.push(`edit ${changes.goal}`);
      return ok({ ...instance, goal: changes.goal ?? "" });
    },
    chatSay: async () => {
      calls.push("chatSay");
      return ok({ messageId: "msg7", createdAt: "t" });
    },
    chatClose: async (id) => {
      calls.push(`chatClose ${id}`);
      return ok({ chatSessionId: id, revoked: true as const });
    },
    ...overrides,
  };
  return { deps, stream, calls };
}

let seen: DeputyChatValue;
function Probe({ shown }: { shown?: string | null }) {
  seen = useDeputyChat();
  useCloseChatOnInstanceChange(shown);
  return null;
}
const mount = (deps: DeputyChatDeps, shown?: string | null) =>
  render(
    <DeputyChatProvider deps={deps}>
      <Probe shown={shown} />
    </DeputyChatProvider>,
  );
const texts = () => seen.transcript.map((e) => `${e.role}: ${e.text}`);
const flush = () => act(async () => {});

it("says why the live session's stream is not open while it reconnects", async () => {
  const { deps, stream } = setup();
  mount(deps);
  await act(() => seen.open());
  await act(async () => stream.say("the dispatch daemon ended the event stream; reconnecting"));
  expect(seen.phase).toMatchObject({ kind: "live", sessionId: "s1", problem: "the dispatch daemon ended the event stream; reconnecting" });
  await act(async () => stream.say(null));
  expect(seen.phase).toMatchObject({ kind: "live", problem: null });
});

it("opens live and waiting, and takes the deputy's turns", async () => {
  const { deps, stream } = setup();
  mount(deps);
  await act(() => seen.open());
  expect(seen.phase).toEqual({ kind: "live", sessionId: "s1", instanceId: "i1", chatSessionId: "cs1", waiting: true, problem: null });
  stream.push({ kind: "turn", turn: { index: 0, isError: false, finalText: "Hello" } });
  stream.push({ kind: "turn", turn: { index: 1, isError: true } });
  await flush();
  expect(texts()).toEqual(["deputy: Hello", "notice: (no reply text)"]);
  expect(seen.revision).toBe(2);
  expect(seen.phase).toMatchObject({ waiting: false });
});

it("records a message in the ledger before posting it to the session", async () => {
  const { deps, calls } = setup();
  mount(deps);
  await act(() => seen.open());
  await act(() => seen.send("  please check the release  "));
  expect(calls.slice(-2)).toEqual(["chatSay", "post s1 [operator message msg7]\nplease check the release"]);
  expect(texts()).toEqual(["operator: please check the release"]);
  expect(seen.phase).toMatchObject({ waiting: true });
});

it("runs slash commands instead of sending them", async () => {
  const { deps, calls } = setup();
  mount(deps);
  await act(() => seen.open());
  await act(() => seen.send("/goal   "));
  await act(() => seen.send("/goal  ship it "));
  await act(() => seen.send("/pause"));
  expect(calls.filter((c) => c.startsWith("edit") || c.startsWith("transition") || c === "chatSay")).toEqual(["edit ship it", "transition pause"]);
  expect(texts()).toEqual([
    "operator: /goal",
    "notice: Usage: /goal <text>",
    "operator: /goal  ship it",
    "action: Goal changed to: ship it",
    "operator: /pause",
    "action: Deputy is now paused.",
  ]);
});

it("ends the chat with /end, closing the session and revoking its credential", async () => {
  const { deps, calls } = setup();
  mount(deps);
  await act(() => seen.open());
  await act(() => seen.send("/end"));
  expect(seen.phase).toEqual({ kind: "closed" });
  expect(calls.slice(-3)).toEqual(["transition end", "closeSession s1", "chatClose cs1"]);
});

it("shows a full daemon as the error phase", async () => {
  const { deps } = setup({}, 429);
  mount(deps);
  await act(() => seen.open());
  expect(seen.phase).toMatchObject({ kind: "error", message: expect.stringMatching(/^Chat is unavailable: dispatch is already holding/) });
});

it("reopens after an eviction with a notice before the first new turn", async () => {
  const { deps, stream } = setup();
  mount(deps);
  await act(() => seen.open());
  stream.push("end");
  await flush();
  expect(seen.phase).toEqual({ kind: "evicted", reason: "Dispatch ended this chat (idle too long, or its session crashed)." });
  await act(() => seen.open());
  stream.push({ kind: "turn", turn: { index: 0, isError: false, finalText: "Back" } });
  await flush();
  expect(texts()).toEqual(["notice: Reopened, rebuilt from the ledger.", "deputy: Back"]);
  expect(seen.phase).toMatchObject({ kind: "live", sessionId: "s2" });
});

it("is evicted when posting finds the session gone, and reports a broken stream", async () => {
  const { deps, stream } = setup();
  deps.client.postMessage = async () => err({ status: 410, message: "gone", reason: "evicted" });
  mount(deps);
  await act(() => seen.open());
  await act(() => seen.send("hi"));
  expect(seen.phase).toMatchObject({ kind: "evicted" });
  await act(() => seen.open());
  stream.push(new Error("socket reset"));
  await flush();
  expect(seen.phase).toEqual({ kind: "error", message: "chat stream failed: socket reset" });
});

it("adds a notice for each clean-up step that fails", async () => {
  const { deps } = setup({ chatClose: async () => failWith("deputy chat-close failed (exit 2)") });
  deps.client.closeSession = async () => err({ status: 0, message: "dispatch is unreachable: refused" });
  mount(deps);
  await act(() => seen.open());
  await act(() => seen.close());
  expect(texts()).toEqual([
    "notice: Closing failed: dispatch is unreachable: refused",
    "notice: Revoking the chat's credential failed: deputy chat-close failed (exit 2)",
  ]);
});

it("closes the held session when its owner goes away", async () => {
  const { deps, calls } = setup();
  const view = mount(deps);
  await act(() => seen.open());
  view.unmount();
  await flush();
  expect(calls.slice(-2)).toEqual(["closeSession s1", "chatClose cs1"]);
});

it("closes a live chat when the view shows another instance", async () => {
  const { deps, calls } = setup();
  const view = mount(deps, "i1");
  await act(() => seen.open());
  view.rerender(
    <DeputyChatProvider deps={deps}>
      <Probe shown="i2" />
    </DeputyChatProvider>,
  );
  await flush();
  expect(seen.phase).toEqual({ kind: "closed" });
  expect(calls).toContain("closeSession s1");
});

it("a hidden owner closes the chat, shows it closed on return, and a reopened chat sends", async () => {
  const { deps, calls } = setup();
  const tree = (mode: "visible" | "hidden") => (
    <Activity mode={mode}>
      <DeputyChatProvider deps={deps}>
        <Probe />
      </DeputyChatProvider>
    </Activity>
  );
  const view = render(tree("visible"));
  await act(() => seen.open());
  view.rerender(tree("hidden"));
  await flush();
  expect(calls.slice(-2)).toEqual(["closeSession s1", "chatClose cs1"]);
  view.rerender(tree("visible"));
  await flush();
  expect(seen.phase).toEqual({ kind: "closed" });
  await act(() => seen.open());
  await act(() => seen.send("still there?"));
  expect(calls.at(-1)).toBe("post s2 [operator message msg7]\nstill there?");
});
