// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { refreshBackendHome } from "../backend/home";
import { heldEventsLimit, openLiveStream, type LiveStreamOptions } from "./live-stream";
import { floodText } from "./stream-lifecycle";
import { fakeFetch, streamResponse, type FakeAnswer } from "./testing/fake-fetch";
import { loadDaemonToken } from "./token";

const tokenFile = "/home/op/.orlim/daemon-token";

describe("the live stream client", () => {
  let shell: FakeShell;
  beforeEach(async () => {
    shell = installFakeShell().reply("orlim_wsl_bridge", { kind: "notWindows" }).file(tokenFile, "first-token");
    await refreshBackendHome();
    await loadDaemonToken();
    vi.useFakeTimers();
  });
  afterEach(() => {
    shell.uninstall();
    vi.useRealTimers();
  });

  // Opens a stream answered in turn by `answers`; a frame is handed over at once.
  function open(answers: FakeAnswer[], extra: Partial<LiveStreamOptions> = {}) {
    const http = fakeFetch().answer(...answers);
    // The times, from the first, at which each request was sent.
    const started = Date.now();
    const at: number[] = [];
    const answer = http.fetch;
    const timed = ((...args: Parameters<typeof fetch>) => {
      at.push(Date.now() - started);
      return answer(...args);
    }) as typeof fetch;
    const received: string[][] = [];
    const states: boolean[] = [];
    const problems: (string | null)[] = [];
    const stream = openLiveStream({
      daemon: "messaging",
      query: { since: "0" },
      events: { "message:new": (data) => received.push([...data]) },
      onConnectedChange: (c) => states.push(c),
      onProblem: (p) => problems.push(p),
      fetch: timed,
      rules: { backoff: { initialMs: 1000, maxMs: 60_000 } },
      schedule: (run) => {
        queueMicrotask(run);
        return () => undefined;
      },
      ...extra,
    });
    return { http, received, states, problems, stream, at };
  }
  // Waits `ms`, letting the reading and the token re-read run.
  const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);
  // A daemon that takes the request and never answers.
  const hanging = (): FakeAnswer => (request) =>
    new Promise<Response>((_, reject) => request.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
  const MiB = 1024 * 1024;
  const half = "x".repeat(MiB / 2);

  it("sends the token and the stream headers, and hands over one frame's events in one call", async () => {
    const chunk = Array.from({ length: 500 }, (_, i) => `event: message:new\ndata: ${i}\n\n`).join("");
    const { http, received, states } = open([streamResponse([chunk]), hanging()]);
    await wait(0);
    expect(http.requests[0]!.url).toBe("http://127.0.0.1:9794/events?since=0&token=first-token");
    expect(http.requests[0]!.headers).toEqual({ accept: "text/event-stream" });
    expect(http.requests[0]!.headers["last-event-id"]).toBeUndefined();
    expect(received).toHaveLength(1);
    expect(received[0]).toHaveLength(500);
    expect(states).toEqual([true, false]);
  });

  it.each<[string, () => Response, string, number[]]>([
    ["an answer that is not an event stream", () => new Response("<html>", { status: 200, headers: { "content-type": "text/html" } }), "the messaging daemon answered something other than an event stream", [0, 1000, 3000, 7000]],
    ["an event stream without the status 200", () => streamResponse(["event: message:new\ndata: 1\n\n"], 201), "the messaging daemon refused the event stream (HTTP 201)", [0, 1000, 3000, 7000]],
    ["a refusal", () => new Response("no", { status: 401 }), "the messaging daemon refused the event stream (HTTP 401)", [0, 1000, 3000, 7000]],
    ["204 No Content", () => new Response(null, { status: 204 }), "the messaging daemon refused the event stream (HTTP 204)", [0]],
  ])("fails the connection on %s, without events", async (_, answer, problem, at) => {
    const s = open([() => answer()]);
    await wait(10_000);
    expect(s.received).toEqual([]);
    expect(s.states).toEqual([]);
    expect(s.problems.at(-1)).toBe(problem);
    // A refused stream is tried again after a growing delay; 204 tells the client to stop.
    expect(s.at).toEqual(at);
  });

  it("reconnects after the body ends with the last event id, also one from a block without data, and the daemon's retry", async () => {
    const s = open([
      streamResponse(["event: message:new\nid: 1\ndata: a\n\n", "retry: 1500\nid: 2\n\n"]),
      streamResponse(["event: message:new\ndata: b\n\n"]),
      hanging(),
    ]);
    await wait(0);
    await wait(1499);
    expect(s.http.requests).toHaveLength(1);
    await wait(1);
    expect(s.http.requests).toHaveLength(2);
    expect(s.http.requests[1]!.headers["last-event-id"]).toBe("2");
    // The id is kept across a connection that set none.
    await wait(1500);
    expect(s.http.requests[2]!.headers["last-event-id"]).toBe("2");
    expect(s.received.flat()).toEqual(["a", "b"]);
    expect(s.states).toEqual([true, false, true, false]);
  });

  it("reconnects after the standard's delay when the daemon is away, and says why a silent one is not live", async () => {
    const s = open([new TypeError("Load failed"), hanging()], { timeoutMs: 10_000 });
    await wait(2999);
    expect(s.http.requests).toHaveLength(1);
    await wait(1);
    expect(s.http.requests).toHaveLength(2);
    await wait(10_000);
    expect(s.problems.at(-1)).toBe("the messaging daemon did not answer within 10 s");
    expect(s.http.requests[1]!.signal?.aborted).toBe(true);
    await wait(3000);
    expect(s.at).toEqual([0, 3000, 16_000]);
  });

  it.each<[string, string, string[], boolean]>([
    ["a line at the limit", `: ${"x".repeat(MiB - 2)}\n`, ["a", "b"], false],
    ["a line one over", `: ${"x".repeat(MiB - 1)}\n`, ["a"], true],
    ["event data at the limit", `event: message:new\ndata: ${half}\ndata: ${half.slice(1)}\n\n`, ["a", `${half}\n${half.slice(1)}`, "b"], false],
    ["event data one over", `event: message:new\ndata: ${half}\ndata: ${half}\n\n`, ["a"], true],
  ])("%s", async (_, middle, events, dropped) => {
    const body = () => streamResponse(["event: message:new\ndata: a\n\n", middle, "event: message:new\ndata: b\n\n"]);
    const s = open([body(), body(), body(), hanging()]);
    await wait(0);
    expect(s.received.flat()).toEqual(events);
    if (!dropped) return;
    expect(s.states).toEqual([true, false]);
    expect(s.problems.at(-1)).toMatch(/^the event stream was dropped: (a line|an event) longer than 1 MiB$/);
    // Dropped, then tried again after a delay that grows with each drop in a row.
    await wait(30_000);
    expect(s.at).toEqual([0, 6000, 16_000, 26_000]);
  });

  it("opens a fresh stream at once with a rewritten token", async () => {
    const reopened = vi.fn();
    const s = open([new TypeError("Load failed"), streamResponse(["event: message:new\ndata: new\n\n"]), hanging()], { onReopen: reopened });
    shell.file(tokenFile, "second-token");
    await wait(0);
    expect(s.http.requests.map((r) => new URL(r.url).searchParams.get("token"))).toEqual(["first-token", "second-token"]);
    expect(s.at).toEqual([0, 0]);
    expect(reopened).toHaveBeenCalledTimes(1);
    expect(s.received.flat()).toEqual(["new"]);
  });

  // A body that sends `perChunk` events at each read, each read `everyMs` after the last (0: at once), without end.
  const endless = (perChunk: number, everyMs: number) => () => {
    const chunk = new TextEncoder().encode("event: message:new\ndata: x\n\n".repeat(perChunk));
    let cancelled = false;
    const body = new ReadableStream<Uint8Array>({
      pull: (controller) =>
        new Promise<void>((resolve) => {
          const send = () => {
            if (!cancelled) controller.enqueue(chunk);
            resolve();
          };
          if (everyMs === 0) send();
          else setTimeout(send, everyMs);
        }),
      cancel: () => {
        cancelled = true;
      },
    });
    return new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } });
  };
  // Frames every 16 ms.
  const frames = { schedule: (run: () => void) => {
    const timer = setTimeout(run, 16);
    return () => clearTimeout(timer);
  } };

  it.each([
    ["a stream that fills every frame for 3 s is dropped as a flood", endless(heldEventsLimit + 500, 0), true],
    ["a busy stream that leaves room in each frame is read on", endless(heldEventsLimit / 4, 16), false],
  ])("%s", async (_, body, dropped) => {
    const s = open([body, hanging()], frames);
    await wait(2900);
    expect(s.http.requests).toHaveLength(1);
    expect(s.problems.filter((p) => p !== null)).toEqual([]);
    await wait(2100);
    expect(s.problems.includes(floodText)).toBe(dropped);
    expect(s.states).toEqual(dropped ? [true, false] : [true]);
    expect(s.received.flat().length).toBeGreaterThan(50 * heldEventsLimit);
    s.stream.close();
  });

  it("stops reading and reconnecting once closed", async () => {
    const s = open([streamResponse(["event: message:new\ndata: a\n\n"]), hanging()]);
    s.stream.close();
    await wait(60_000);
    expect(s.http.requests).toHaveLength(1);
    expect(s.received).toEqual([]);
  });
  // The most "abort" listeners any one signal that is not aborted holds at the moment.
  function watchAbortListeners() {
    const held = new Map<EventTarget, Set<unknown>>();
    const proto = AbortSignal.prototype;
    const realAdd = proto.addEventListener;
    const realRemove = proto.removeEventListener;
    proto.addEventListener = function (this: AbortSignal, ...args: Parameters<typeof realAdd>) {
      if (args[0] === "abort") {
        if (!held.has(this)) held.set(this, new Set());
        held.get(this)!.add(args[1]);
      }
      return realAdd.apply(this, args);
    };
    proto.removeEventListener = function (this: AbortSignal, ...args: Parameters<typeof realRemove>) {
      if (args[0] === "abort") held.get(this)?.delete(args[1]);
      return realRemove.apply(this, args);
    };
    return {
      most: () => Math.max(0, ...[...held].filter(([signal]) => !(signal as AbortSignal).aborted).map(([, set]) => set.size)),
      restore: () => {
        proto.addEventListener = realAdd;
        proto.removeEventListener = realRemove;
      },
    };
  }

  it("leaves no listeners behind on its abort signal over 1,000 reconnects", async () => {
    const listeners = watchAbortListeners();
    try {
      // Each stream opens, sends an event and ends at once; each wait is the 1 s floor.
      const s = open([() => streamResponse(["retry: 0\n\nevent: message:new\ndata: a\n\n"])]);
      await wait(0);
      const early = listeners.most();
      for (let i = 0; i < 10; i++) await wait(100_000);
      expect(s.http.requests.length).toBeGreaterThanOrEqual(1000);
      expect(listeners.most()).toBeLessThanOrEqual(Math.max(early, 2));
      s.stream.close();
    } finally {
      listeners.restore();
    }
  });

  it.each<[string, string, number[]]>([
    ["retry: 0 waits the floor", "retry: 0\n\n", [0, 1000, 2000, 3000, 4000]],
    ["retry below the floor waits the floor", "retry: 10\n\n", [0, 1000, 2000, 3000, 4000]],
    ["retry above the floor is honoured", "retry: 1500\n\n", [0, 1500, 3000, 4500]],
    ["no retry waits the standard's delay", ": hello\n\n", [0, 3000]],
  ])("%s between streams that end at once", async (_, body, at) => {
    const s = open([() => streamResponse([body])]);
    await wait(4500);
    expect(s.at).toEqual(at);
    s.stream.close();
  });
});
