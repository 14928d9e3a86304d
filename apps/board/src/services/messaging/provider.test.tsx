import { act, render } from "@testing-library/react";
import { failWith, ok } from "../../bridge/result";
import { installFakeEventSource, type FakeEventSource } from "../../daemons/testing/fake-event-source";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import type { Message } from "./message";
import { MessagingProvider, useMessaging, type MessagingDeps, type MessagingState } from "./provider";

let Source: typeof FakeEventSource;
let seen: MessagingState;
function Probe() {
  seen = useMessaging();
  return null;
}

const msg = (id: string, fields: Partial<Message> = {}): Message => ({
  id,
  kind: "info",
  status: "pending",
  target: { kind: "user" },
  title: id,
  ...fields,
});

function deps(list: Message[]) {
  const calls = { list: 0, notified: [] as string[], delivered: [] as string[] };
  const d: MessagingDeps = {
    list: async () => {
      calls.list++;
      return ok(list);
    },
    markDelivered: async (id) => {
      calls.delivered.push(id);
      return ok(null);
    },
    notify: async (m) => {
      calls.notified.push(m.id);
    },
  };
  return { d, calls };
}

const mount = async (d: MessagingDeps) => {
  render(
    <MessagingProvider deps={d}>
      <Probe />
    </MessagingProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
};
const stream = () => Source.open("/events")[0]!;
const newEvent = (m: Message) => act(() => stream().send("message:new", JSON.stringify({ message: m })));

beforeEach(() => {
  vi.useFakeTimers();
  Source = installFakeEventSource();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it("keeps the unread user messages and opens the messaging stream", async () => {
  const { d } = deps([msg("a"), msg("b", { status: "acknowledged" }), msg("c", { target: { kind: "external" } }), msg("d", { status: "delivered" })]);
  await mount(d);
  expect(seen.unread.map((m) => m.id)).toEqual(["a", "d"]);
  expect(stream().url).toBe("http://127.0.0.1:9794/events");
  await act(() => stream().open());
  expect(seen.connected).toBe(true);
});

it("notifies and marks a new pending message once, however often it arrives", async () => {
  const { d, calls } = deps([]);
  await mount(d);
  await newEvent(msg("n1"));
  await newEvent(msg("n1"));
  await newEvent(msg("n2", { status: "delivered" }));
  expect(calls.notified).toEqual(["n1"]);
  expect(calls.delivered).toEqual(["n1"]);
  // Every event is activity: one coalesced refresh after the burst.
  const before = calls.list;
  await act(() => vi.advanceTimersByTimeAsync(250));
  expect(calls.list).toBe(before + 1);
});

it("tells activity listeners in order and ignores data that does not parse", async () => {
  const { d } = deps([]);
  await mount(d);
  await act(() => stream().open());
  const heard: string[] = [];
  act(() => {
    seen.subscribeActivity(() => heard.push("first"));
    seen.subscribeActivity(() => heard.push("second"));
  });
  await act(() => stream().send("message:new", "{not json"));
  expect(heard).toEqual([]);
  await act(() => stream().send("message:transition", "{}"));
  expect(heard).toEqual(["first", "second"]);
});

it("writes failed deliveries to the console and keeps the list after a failed read", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  let fail = false;
  const d: MessagingDeps = {
    list: async () => (fail ? failWith("down") : ok([msg("a")])),
    markDelivered: async () => failWith("nope"),
    notify: () => Promise.reject(new Error("no service")),
  };
  await mount(d);
  fail = true;
  await newEvent(msg("n1"));
  await act(() => vi.advanceTimersByTimeAsync(250));
  expect(seen.unread.map((m) => m.id)).toEqual(["a"]);
  expect(error.mock.calls.map((c) => c[0])).toEqual(expect.arrayContaining(["[board] OS notification failed", "[board] mark-delivered failed"]));
});

describe("acknowledge", () => {
  let fake: FakeCliRunner;
  let restore: () => void;
  beforeEach(() => ({ fake, restore } = installFakeRunner()));
  afterEach(() => restore());

  it("answers the program's refusal and leaves the list alone, and re-reads it otherwise", async () => {
    const { d, calls } = deps([msg("a")]);
    await mount(d);
    const reads = calls.list;
    fake.answer("messaging", { code: 67, stderr: "message not found: a" });
    let answer: Awaited<ReturnType<typeof seen.acknowledge>> | undefined;
    await act(async () => void (answer = await seen.acknowledge("a")));
    expect(answer?.ok).toBe(false);
    expect(seen.unread).toHaveLength(1);
    expect(calls.list).toBe(reads);
    fake.answer("messaging", printed([msg("a")]));
    await act(async () => void (answer = await seen.acknowledge("a")));
    expect(answer?.ok).toBe(true);
    expect(calls.list).toBe(reads + 1);
    expect(fake.last()?.args).toEqual(["ack", "a"]);
  });
});

it("marks a burst of new messages a few at a time, each once, and a message after the burst among the next", async () => {
  const started: string[] = [];
  const release = new Map<string, () => void>();
  let running = 0;
  let most = 0;
  const d: MessagingDeps = {
    list: async () => ok([]),
    notify: async () => {},
    markDelivered: (id) => {
      started.push(id);
      running += 1;
      most = Math.max(most, running);
      return new Promise((resolve) =>
        release.set(id, () => {
          running -= 1;
          release.delete(id);
          resolve(ok(null));
        }),
      );
    },
  };
  await mount(d);
  await act(() => stream().open());
  const frame = (id: string) => `event: message:new\ndata: ${JSON.stringify({ message: msg(id) })}\n\n`;
  const burst = Array.from({ length: 1000 }, (_, i) => frame(`b${i}`)).join("");
  // The burst twice: the second copy of each id is dropped.
  await act(() => stream().write(burst + burst));
  expect(started).toHaveLength(3);
  await newEvent(msg("late"));
  const releaseRunning = () => act(async () => [...release.values()].forEach((r) => r()));
  await releaseRunning();
  expect(started.slice(3, 6)).toContain("late");
  for (let i = 0; i < 400 && release.size > 0; i++) await releaseRunning();
  expect(started).toHaveLength(1001);
  expect(new Set(started).size).toBe(1001);
  expect(most).toBe(3);
});
