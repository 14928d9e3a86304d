// @vitest-environment jsdom
import { createDispatchHttpClient } from "./dispatch-client";
import type { JobEvent } from "./job-stream";
import type { SessionEvent } from "./session-stream";
import { fakeFetch, jsonResponse, streamResponse, type FakeFetch } from "./testing/fake-fetch";
import { sseLineLimit } from "../utils/input-limits";

const endpoint = "http://127.0.0.1:9790";

async function collect<T>(stream: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const item of stream) out.push(item);
  return out;
}

describe("the job stream", () => {
  it("turns frames into job events and skips names it does not know", async () => {
    const http = fakeFetch().answer(
      streamResponse([
        'event: hello\ndata: {"filter":{"jobId":"j1"},"at":"T"}\n\n',
        'event: transition\ndata: {"jobId":"j1","to":"running","seq":99}\n\n',
        'event: worker\nid: 7\ndata: {"jobId":"j1","caller":"board","event":{"seq":1,"type":"log","t":"T","line":"x"}}\n\n',
        'event: worker\nid: 8\ndata: {"jobId":"j1","event":{"type":"log"}}\n\n',
        "event: drop\ndata: {}\n\n",
        "event: surprise\ndata: {}\n\n",
      ]),
    );
    const client = createDispatchHttpClient({ endpoint, token: "tok", fetch: http.fetch });
    const events = await collect<JobEvent>(client.subscribe({ jobId: "j1", kind: "worker" }));
    expect(events).toEqual([
      { type: "hello", filter: { jobId: "j1" }, at: "T" },
      { type: "transition", jobId: "j1", to: "running", seq: 99 },
      {
        type: "worker",
        seq: 7,
        jobId: "j1",
        caller: "board",
        callerJobId: null,
        event: { seq: 1, type: "log", t: "T", line: "x" },
      },
      { type: "drop", reason: "unknown" },
    ]);
    expect(http.requests[0]?.url).toBe(`${endpoint}/events?jobId=j1&kind=worker&token=tok`);
  });

  it("gives a transition without an id the sequence number 0", async () => {
    const http = fakeFetch().answer(streamResponse(['event: transition\ndata: {"jobId":"j1"}\n\n']));
    const client = createDispatchHttpClient({ endpoint, token: null, fetch: http.fetch });
    expect(await collect(client.subscribe())).toEqual([{ type: "transition", seq: 0, jobId: "j1" }]);
    expect(http.requests[0]?.url).toBe(`${endpoint}/events`);
  });

  it.each(["tok_abcdefghijklmnopqrstuvwxyz0123456789", "s3cr3t/+=é token-abcdefghijklmnopqrstuv"])(
    "hides the token %s in a refused stream's error",
    async (token) => {
      const http = fakeFetch().answer(new Response("", { status: 401 }));
      const client = createDispatchHttpClient({ endpoint, token, fetch: http.fetch });
      const failure = await collect(client.subscribe({ jobId: "j1" })).catch((e: unknown) => e as Error);
      expect(failure).toBeInstanceOf(Error);
      expect((failure as Error).message).toBe(`sse subscribe failed: HTTP 401 from ${endpoint}/events?jobId=j1&token=REDACTED`);
      expect((failure as Error).cause).toBeUndefined();
    },
  );

  it("passes an error without the token on as it came", async () => {
    const original = new TypeError("Load failed");
    const http = fakeFetch().answer(original);
    const client = createDispatchHttpClient({ endpoint, token: "tok_abcdefghijklmnopqrstuvwxyz0123456789", fetch: http.fetch });
    await expect(collect(client.subscribe())).rejects.toBe(original);
  });
});

describe("a held session's stream", () => {
  const live = { sessionId: "s1", state: "live", turns: 1, resumeSessionId: null };

  // Reconnects at once, so that each test runs in no time; the rules' own delays have a test of their own.
  const quick = { floorMs: 0, reconnectMs: 0, backoff: { initialMs: 0, maxMs: 0 } };
  function sessionClient(http: FakeFetch, sessionReconnect: object = quick) {
    return createDispatchHttpClient({ endpoint, token: "tok", fetch: http.fetch, sessionRejoin: { pollMs: 1, windowMs: 60_000 }, sessionReconnect });
  }

  it("resumes after the last event seen once the handed-off session is live again", async () => {
    const http = fakeFetch().answer(
      streamResponse(['event: hello\nid: 1\ndata: {"sessionId":"s1"}\n\n', 'event: event\nid: 3\ndata: {"event":{"type":"text"}}\n\n']),
      jsonResponse(503, { error: "handing off", reason: "handing-off" }),
      jsonResponse(200, live),
      streamResponse(['event: turn\nid: 4\ndata: {"turn":{"index":0,"isError":false,"finalText":"done"}}\n\n', 'event: closed\ndata: {"result":{}}\n\n']),
    );
    const events = await collect<SessionEvent>(sessionClient(http).sessionEvents("s1"));
    expect(events).toEqual([
      { kind: "hello", sessionId: "s1" },
      { kind: "event", event: { type: "text" } },
      { kind: "turn", turn: { index: 0, isError: false, finalText: "done" } },
      { kind: "closed", result: {} },
    ]);
    const streams = http.requests.filter((r) => r.url.endsWith("/events"));
    expect(streams.map((r) => r.headers["last-event-id"])).toEqual([undefined, "3"]);
    expect(streams[0]?.headers["x-orlim-daemon-token"]).toBe("tok");
  });

  it("ends when the session turns out evicted", async () => {
    const http = fakeFetch().answer(
      streamResponse(['event: hello\ndata: {"sessionId":"s1"}\n\n']),
      jsonResponse(200, { ...live, state: "evicted" }),
    );
    expect(await collect(sessionClient(http).sessionEvents("s1"))).toEqual([{ kind: "hello", sessionId: "s1" }]);
    expect(http.requests).toHaveLength(2);
  });

  it("fails a stream that passed a limit, without a rejoin", async () => {
    const endless = 'event: hello\nid: 1\ndata: {"sessionId":"s1"}\n\ndata: ' + "x".repeat(sseLineLimit);
    const http = fakeFetch().answer(streamResponse([endless]), jsonResponse(200, live));
    const seen: SessionEvent[] = [];
    const failure = await (async () => {
      for await (const event of sessionClient(http).sessionEvents("s1")) seen.push(event);
    })().catch((e: unknown) => e as Error);
    expect(seen).toEqual([{ kind: "hello", sessionId: "s1" }]);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("the event stream was dropped: a line longer than 1 MiB");
    expect(http.requests).toHaveLength(1);
  });

  it("ends with the failure a stream that could not be opened for a session no longer held", async () => {
    const http = fakeFetch().answer(new Response("", { status: 404 }), jsonResponse(404, { error: "no such session" }));
    await expect(collect(sessionClient(http).sessionEvents("s1"))).rejects.toThrow(
      `sse subscribe failed: HTTP 404 from ${endpoint}/sessions/s1/events`,
    );
    expect(http.requests.map((r) => r.url)).toEqual([`${endpoint}/sessions/s1/events`, `${endpoint}/sessions/s1`]);
  });

  it("tries a refused stream of a live session again, saying why until it is open", async () => {
    const http = fakeFetch().answer(
      new Response("", { status: 503 }),
      jsonResponse(200, live),
      streamResponse(['event: closed\ndata: {"result":{}}\n\n']),
    );
    const problems: (string | null)[] = [];
    const events = await collect(sessionClient(http).sessionEvents("s1", undefined, (p) => problems.push(p)));
    expect(events).toEqual([{ kind: "closed", result: {} }]);
    expect(problems).toEqual(["the dispatch daemon refused the event stream (HTTP 503)", null]);
  });

  describe("on the stream rules", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    // Every stream ends at once with the daemon's retry of 0, and the session is always live again.
    function endingAtOnce() {
      return fakeFetch().answer((request) =>
        request.url.endsWith("/events") ? streamResponse(["retry: 0\n", 'event: hello\ndata: {"sessionId":"s1"}\n\n']) : jsonResponse(200, live),
      );
    }

    it("a held session that ends at once while live reconnects no faster than the floor, and says why", async () => {
      const http = endingAtOnce();
      const controller = new AbortController();
      const problems: (string | null)[] = [];
      const reading = collect(sessionClient(http, {}).sessionEvents("s1", controller.signal, (p) => problems.push(p)));
      await vi.advanceTimersByTimeAsync(10_000);
      controller.abort();
      await reading;
      const streams = http.requests.filter((r) => r.url.endsWith("/events")).length;
      // The first, then one a second at most.
      expect(streams).toBeGreaterThanOrEqual(9);
      expect(streams).toBeLessThanOrEqual(11);
      expect(problems).toContain("the dispatch daemon ended the event stream; reconnecting");
    });

    it("a refused stream waits longer each time", async () => {
      const at: number[] = [];
      const http = fakeFetch().answer((request) => {
        if (!request.url.endsWith("/events")) return jsonResponse(200, live);
        at.push(Date.now());
        return new Response("", { status: 503 });
      });
      const controller = new AbortController();
      const reading = collect(sessionClient(http, {}).sessionEvents("s1", controller.signal));
      await vi.advanceTimersByTimeAsync(120_000);
      controller.abort();
      await reading;
      // 1, 2, 4, 8 and 16 s, then 30 s at most.
      expect(at.slice(1).map((t, i) => (t - at[i]!) / 1000)).toEqual([1, 2, 4, 8, 16, 30, 30]);
    });
  });
});
