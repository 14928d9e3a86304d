import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { Activity } from "react";
import { ok } from "../../bridge/result";
import { DeputyChatProvider, type DeputyChatDeps } from "../../services/deputy/chat";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { MessagingProvider, type MessagingDeps } from "../../services/messaging/provider";
import { installFakeRunner, printed, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { Toasts } from "../../ui/Toasts";
import { NavigationProvider } from "../navigation";
import { DeputyView } from "./DeputyView";
import { deputyInstance, deputyLedgerEntries } from "./testing/instance";

let fake: FakeCliRunner;
let restore: () => void;
let status: () => ScriptedRun;
let ledger: () => ScriptedRun;
let ackReply: unknown[];

const instance = deputyInstance();
const statusReport = { liveGates: [], turnSpendUsd: 1.5, activity: null, instance, rails: [] };

const providerDeps: MessagingDeps = { list: async () => ok([]), markDelivered: async () => ok(null), notify: async () => {} };

/** A held chat session that stays open until closed; `calls` records what reached the daemon. */
let chatCalls: string[] = [];
const chatDeps: DeputyChatDeps = {
  chatContext: async () => ok({ instanceId: "inst-1", chatSessionId: "cs1", caller: "deputy-chat", tokenFile: "/tmp/t", payload: { kind: "chat" } }),
  client: {
    openSession: async () => ok({ sessionId: "s1", state: "live", turns: 0, resumeSessionId: null }),
    postMessage: async (id) => ok({ sessionId: id, state: "live", turns: 1, resumeSessionId: null }),
    closeSession: async (id) => {
      chatCalls.push(`closeSession ${id}`);
      return ok({ sessionId: id, state: "closed", turns: 1, resumeSessionId: null });
    },
    // No turn comes: the stream stays open until the chat closes it.
    sessionEvents: async function* (_, signal) {
      await new Promise<void>((resolve) => signal?.addEventListener("abort", () => resolve()));
      yield* [];
    },
  },
  transition: async () => ok(instance),
  edit: async () => ok(instance),
  chatSay: async () => ok({ messageId: "m1", createdAt: "t" }),
  chatClose: async (id) => {
    chatCalls.push(`chatClose ${id}`);
    return ok({ chatSessionId: id, revoked: true as const });
  },
};

beforeEach(() => {
  vi.useFakeTimers();
  installFakeEventSource();
  ({ fake, restore } = installFakeRunner());
  status = () => printed(statusReport);
  ledger = () => printed({ instanceId: "inst-1", entries: deputyLedgerEntries });
  ackReply = [{ id: "msg-1", response: { answer: "hold the merge" } }];
  chatCalls = [];
  fake.on("deputy", ({ args }) => {
    if (args[0] === "status") return status();
    if (args[0] === "ledger") return ledger();
    if (args[0] === "start") return printed(instance);
    return { code: 2, stderr: "unexpected" };
  });
  fake.on("messaging", ({ args }) => (args[0] === "ack" ? printed(ackReply) : printed([])));
  fake.on("project", () => printed([{ id: "p1", name: "Harbour", slug: "harbour", root: "/src/harbour", codeIndexable: true }]));
  fake.on("foreman", () => printed({ overall: "green", checkedAt: "2026-12-16T00:00:00Z", services: { deputy: { green: true, detail: "ok" } }, supervisor: { running: true, pid: 1 } }));
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const mount = async () => {
  const view = render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <ForemanStatusProvider>
        <MessagingProvider deps={providerDeps}>
          <DeputyChatProvider deps={chatDeps}>
            <DeputyView />
          </DeputyChatProvider>
          <Toasts />
        </MessagingProvider>
      </ForemanStatusProvider>
    </NavigationProvider>,
  );
  await settle();
  await settle();
  return view;
};
const state = () => screen.getByTestId("deputy-view").dataset.state;

it("shows the loading placeholder, then the status strip and the ledger with the open escalation first", async () => {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  fake.on("deputy", async ({ args }) => {
    if (args[0] === "status") {
      await gate;
      return printed(statusReport);
    }
    return ledger();
  });
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <ForemanStatusProvider>
        <MessagingProvider deps={providerDeps}>
          <DeputyChatProvider deps={chatDeps}>
            <DeputyView />
          </DeputyChatProvider>
        </MessagingProvider>
      </ForemanStatusProvider>
    </NavigationProvider>,
  );
  await settle();
  expect(state()).toBe("loading");
  release();
  await settle();
  await settle();
  expect(state()).toBe("ready");
  const strip = within(screen.getByRole("group", { name: "Instance status" }));
  expect(strip.getByText("active")).toBeInTheDocument();
  expect(strip.getByText("Harbour")).toBeInTheDocument();
  expect(strip.getByText("$1.50")).toBeInTheDocument();
  const ids = [...document.querySelectorAll("[data-ledger-id]")].map((e) => e.getAttribute("data-ledger-id"));
  expect(ids).toEqual(["esc-1", "ctl-1", "dec-1"]);
  expect(screen.getByText("Daemon up")).toBeInTheDocument();
  expect(fake.argsOf("deputy")).toContainEqual(["ledger", "inst-1", "--limit", "200"]);
});

it("exit 67 shows the start form, which starts with the preset's arguments", async () => {
  status = () => ({ code: 67, stderr: "no deputy is running" });
  await mount();
  expect(state()).toBe("none");
  expect(screen.getByText("No Deputy is running")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Start Deputy" }));
  expect(screen.getByText("A goal is required.")).toBeInTheDocument();
  fireEvent.change(screen.getByLabelText("Goal"), { target: { value: "  Keep main green  " } });
  fireEvent.change(screen.getByLabelText("Preset"), { target: { value: "fully-autonomous" } });
  const limit = screen.getByLabelText("Send-back limit");
  fireEvent.change(limit, { target: { value: "2.5" } });
  fireEvent.blur(limit);
  fireEvent.click(screen.getByRole("button", { name: "Start Deputy" }));
  await settle();
  expect(fake.argsOf("deputy")).toContainEqual(["start", "--project", "harbour", "--goal", "Keep main green", "--preset", "fully-autonomous"]);
});

it("with no Deputy running, a failed status poll says so above the start form, which keeps what was typed", async () => {
  status = () => ({ code: 67, stderr: "no deputy is running" });
  await mount();
  fireEvent.change(screen.getByLabelText("Goal"), { target: { value: "Keep main green" } });
  status = () => ({ code: 2, stderr: "deputy store locked" });
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  expect(screen.getByText(/^Deputy status refresh failed, showing the last good read: .*deputy store locked/)).toBeInTheDocument();
  expect(screen.getByLabelText("Goal")).toHaveValue("Keep main green");
  status = () => ({ code: 67, stderr: "no deputy is running" });
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  expect(screen.queryByText(/^Deputy status refresh failed/)).toBeNull();
});

it("a failed status read is an error; a failed ledger keeps the entries shown before under its error", async () => {
  status = () => ({ code: 2, stderr: "deputy store locked" });
  await mount();
  expect(state()).toBe("error");
  expect(screen.getByRole("alert")).toHaveTextContent("deputy store locked");

  status = () => printed(statusReport);
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  await settle();
  expect(state()).toBe("ready");
  ledger = () => ({ code: 2, stderr: "ledger unreadable" });
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  await settle();
  expect(screen.getByRole("alert")).toHaveTextContent("ledger unreadable");
  expect(document.querySelectorAll("[data-ledger-id]")).toHaveLength(3);
});

it("does not poll while the document is hidden and loads at once when it shows again", async () => {
  await mount();
  const reads = () => fake.argsOf("deputy").filter((a) => a[0] === "status").length;
  const before = reads();
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
  await act(() => vi.advanceTimersByTimeAsync(30_000));
  expect(reads()).toBe(before);
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
  document.dispatchEvent(new Event("visibilitychange"));
  await settle();
  expect(reads()).toBe(before + 1);
});

it("an answer that messaging already holds another answer for reads as already answered", async () => {
  await mount();
  const row = within(document.querySelector("[data-ledger-id=esc-1]") as HTMLElement);
  fireEvent.change(row.getByLabelText("Answer"), { target: { value: " merge it " } });
  fireEvent.click(row.getByRole("button", { name: "Send answer" }));
  await settle();
  expect(fake.argsOf("messaging")).toContainEqual(["ack", "msg-1", "--response", '{"answer":"merge it"}']);
  expect(row.getByText('Already answered: "hold the merge". Deputy keeps that answer, not this one.')).toHaveClass("text-yellow");
  expect(row.queryByRole("button", { name: "Send answer" })).toBeNull();
});

it("a live chat survives leaving the view: it is the root's session, not the view's", async () => {
  const tree = (mode: "visible" | "hidden") => (
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <ForemanStatusProvider>
        <MessagingProvider deps={providerDeps}>
          <DeputyChatProvider deps={chatDeps}>
            <Activity mode={mode}>
              <DeputyView />
            </Activity>
          </DeputyChatProvider>
        </MessagingProvider>
      </ForemanStatusProvider>
    </NavigationProvider>
  );
  const view = render(tree("visible"));
  await settle();
  fireEvent.click(screen.getByRole("button", { name: "Open chat" }));
  await settle();
  const composer = screen.getByRole("textbox", { name: "Message Deputy" });
  fireEvent.change(composer, { target: { value: "half a question" } });
  view.rerender(tree("hidden"));
  await settle();
  view.rerender(tree("visible"));
  await settle();
  expect(chatCalls).toEqual([]);
  expect(screen.getByRole("textbox", { name: "Message Deputy" })).toHaveValue("half a question");
});
