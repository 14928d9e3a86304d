import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { ok } from "../../bridge/result";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import type { Message } from "../../services/messaging/message";
import { MessagingProvider, type MessagingDeps } from "../../services/messaging/provider";
import { installFakeRunner, written, type FakeCliRunner } from "../../services/testing/fake-runner";
import { Toasts } from "../../ui/Toasts";
import { NavigationProvider } from "../navigation";
import { getToasts } from "../../ui/toast-store";
import { afterConfirmPause } from "../../ui/testing/confirm";
import { MessagingView } from "./MessagingView";

let fake: FakeCliRunner;
let restore: () => void;
let inbox: Message[];

const msg = (id: string, kind: string, fields: Partial<Message> = {}): Message => ({
  id,
  kind,
  status: "pending",
  target: { kind: "user" },
  title: `title ${id}`,
  sourceApp: "deputy",
  createdAt: "2026-12-16T00:00:00Z",
  ...fields,
});

const providerDeps: MessagingDeps = { list: async () => ok([]), markDelivered: async () => ok(null), notify: async () => {} };

beforeEach(() => {
  vi.useFakeTimers();
  installFakeEventSource();
  ({ fake, restore } = installFakeRunner());
  inbox = [
    msg("info-1", "info"),
    msg("info-2", "info", { status: "delivered" }),
    msg("ask-1", "human-ack", { body: "Approve the release?" }),
    msg("done-1", "info", { status: "acknowledged", response: { choice: "approve" } }),
  ];
  fake.on("messaging", ({ args }) => {
    if (args[0] === "list") return written(inbox);
    if (args[0] === "ack" && args[1] === "--ids") return { stdout: JSON.stringify({ acknowledged: args[2]!.split(",").length, alreadyTerminal: 0, notFound: 0 }) };
    if (args[0] === "ack") return { stdout: JSON.stringify([{ id: args[1] }]) };
    return { stdout: "{}" };
  });
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const mount = async () => {
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <MessagingProvider deps={providerDeps}>
        <MessagingView />
        <Toasts />
      </MessagingProvider>
    </NavigationProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
};
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

it("mark all as read sends the information messages only and says how many need a response", async () => {
  await mount();
  const markAll = screen.getByRole("button", { name: /Mark all as read \(2\)/ });
  fireEvent.click(markAll);
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Mark 2 as read?" }));
  await settle();
  expect(fake.argsOf("messaging")).toContainEqual(["ack", "--ids", "info-1,info-2"]);
  expect(screen.getByText("2 marked read · 1 need a response")).toBeInTheDocument();
});

it("a ticked selection leaves the message that asks for a response unread and says so", async () => {
  await mount();
  fireEvent.click(screen.getByRole("checkbox", { name: "Select all messages" }));
  expect(screen.getByText("4 selected")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Mark 3 as read" }));
  await settle();
  expect(fake.argsOf("messaging")).toContainEqual(["ack", "--ids", "info-1,info-2,done-1"]);
  expect(screen.getByText("3 marked read · 1 need a response")).toBeInTheDocument();
});

it("a selection with nothing to mark runs nothing and shows no toast", async () => {
  await mount();
  fireEvent.click(screen.getByRole("checkbox", { name: "Select title ask-1" }));
  const toastsBefore = getToasts().length;
  fireEvent.click(screen.getByRole("button", { name: "Mark 0 as read" }));
  await settle();
  expect(fake.argsOf("messaging").filter((a) => a[0] === "ack")).toEqual([]);
  expect(getToasts()).toHaveLength(toastsBefore);
});

it("acknowledges with a JSON response, and refuses a response that is not JSON before any call", async () => {
  await mount();
  fireEvent.click(screen.getByText("title ask-1"));
  const detail = screen.getByTestId("message-detail");
  const box = within(detail).getByPlaceholderText('{"choice":"approve"}');
  fireEvent.change(box, { target: { value: "{approve" } });
  fireEvent.click(within(detail).getByRole("button", { name: "Acknowledge" }));
  await settle();
  expect(within(detail).getByRole("alert")).toHaveTextContent(/^response is not valid JSON: /);
  expect(fake.argsOf("messaging").filter((a) => a[0] === "ack")).toEqual([]);
  fireEvent.change(box, { target: { value: ' {"choice":"approve"} ' } });
  fireEvent.click(within(detail).getByRole("button", { name: "Acknowledge" }));
  await settle();
  expect(fake.argsOf("messaging")).toContainEqual(["ack", "ask-1", "--response", '{"choice":"approve"}']);
  expect(screen.getByText("Message acknowledged")).toBeInTheDocument();
});

it("an acknowledged message shows its stored response and no actions", async () => {
  await mount();
  fireEvent.click(screen.getByText("title done-1"));
  const detail = screen.getByTestId("message-detail");
  expect(within(detail).getByText(/"choice": "approve"/)).toBeInTheDocument();
  expect(within(detail).queryByRole("button", { name: "Acknowledge" })).toBeNull();
  expect(within(detail).queryByPlaceholderText('{"choice":"approve"}')).toBeNull();
});

it("a failed list shows its message", async () => {
  fake.on("messaging", () => ({ code: 1, stderr: "daemon down" }));
  await mount();
  expect(screen.getByRole("alert")).toHaveTextContent(/^messaging list failed, /);
});

it("an empty inbox says so and offers nothing to mark", async () => {
  inbox = [];
  await mount();
  expect(screen.getByText("Your inbox is clear.")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Mark all as read" })).toBeDisabled();
});

it("a message gone after a reload closes its detail and drops its tick", async () => {
  await mount();
  fireEvent.click(screen.getByText("title info-1"));
  fireEvent.click(screen.getByRole("checkbox", { name: "Select title info-1" }));
  inbox = inbox.filter((m) => m.id !== "info-1");
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await settle();
  expect(screen.queryByTestId("message-detail")).toBeNull();
  expect(screen.queryByTestId("messaging-selection")).toBeNull();
});
