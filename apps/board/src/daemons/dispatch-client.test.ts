// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { createDispatchHttpClient } from "./dispatch-client";
import { dispatchClient, dispatchErrorText, dispatchHealth } from "./dispatch";
import { fakeFetch, jsonResponse, type FakeFetch } from "./testing/fake-fetch";
import { daemonAnswerLimit } from "../utils/input-limits";

const endpoint = "http://127.0.0.1:9790";
const job = { id: "j1", status: "queued" };

let http: FakeFetch;
const client = (token: string | null = "tok") => createDispatchHttpClient({ endpoint, token, fetch: http.fetch });
const message = (r: { ok: boolean; error?: unknown }) => (r.ok ? "ok" : (r.error as Error).message);

beforeEach(() => {
  http = fakeFetch();
});

describe("job requests", () => {
  it("sends the token header, and a body only with its content type", async () => {
    http.answer(jsonResponse(201, { jobId: "j9" }));
    const answer = await client().enqueue({ prompt: "p" }, { priority: 5, contextId: "c", caller: "board" });
    expect(answer).toEqual({ ok: true, value: { jobId: "j9" } });
    const sent = http.requests[0]!;
    expect(sent).toMatchObject({ url: `${endpoint}/jobs`, method: "POST" });
    expect(sent.headers).toEqual({ "x-orlim-daemon-token": "tok", "content-type": "application/json" });
    expect(sent.body).toBe('{"caller":"board","priority":5,"contextId":"c","payload":{"prompt":"p"}}');
  });

  it.each([null, ""])("sends no token header for the token %j", async (token) => {
    http.answer(jsonResponse(200, job));
    await client(token).status("j1");
    expect(http.requests[0]?.headers).toEqual({});
  });

  it.each([0, 6, 2.5])("refuses priority %s without sending anything", async (priority) => {
    expect(message(await client().enqueue({}, { priority }))).toBe(`priority must be 1..5 (got ${priority})`);
    expect(http.requests).toHaveLength(0);
  });

  it("asks for the token before every request", async () => {
    let token = "first";
    http.answer(jsonResponse(200, job));
    const c = createDispatchHttpClient({ endpoint, token: () => token, fetch: http.fetch });
    await c.status("j1");
    token = "second";
    await c.status("j1");
    expect(http.requests.map((r) => r.headers["x-orlim-daemon-token"])).toEqual(["first", "second"]);
  });

  it.each([
    ["a 404 of a job", () => client().status("a/b"), jsonResponse(404, { error: "gone" }), "job not found: a/b"],
    ["a 404 of the list", () => client().list(), jsonResponse(404, "nothing here"), "dispatch list failed (HTTP 404): nothing here"],
    ["a 500 with an error object", () => client().cancel("j1"), jsonResponse(500, { error: "db locked" }), "dispatch cancel failed (HTTP 500): db locked"],
    ["a 500 with plain text", () => client().cancel("j1"), jsonResponse(500, "  overloaded \n"), "dispatch cancel failed (HTTP 500): overloaded"],
    ["a 500 with an empty body", () => client().cancel("j1"), jsonResponse(500, ""), "dispatch cancel failed (HTTP 500): "],
    ["a 200 with an HTML body", () => client().status("j1"), jsonResponse(200, "<html></html>"), "dispatch status printed an unrecognised report"],
    ["a force that did not force", () => client().force("j1"), jsonResponse(200, { id: "j1", status: "queued" }), "dispatch force printed an unrecognised report"],
    [
      "a job with a push handle of another kind",
      () => client().list(),
      jsonResponse(200, [job, { ...job, pushHandle: { kind: "other", path: "/s" } }]),
      "dispatch list printed an unrecognised report",
    ],
    [
      "a job with an empty push handle path",
      () => client().status("j1"),
      jsonResponse(200, { ...job, pushHandle: { kind: "claude-messaging-socket", path: "" } }),
      "dispatch status printed an unrecognised report",
    ],
    [
      "an answer over the limit",
      () => client().list(),
      jsonResponse(200, `[${'"x",'.repeat(daemonAnswerLimit / 4)}"x"]`),
      "dispatch list failed: the answer is over 4 MiB",
    ],
    [
      "an unreachable daemon",
      () => client().health(),
      new TypeError("Failed to fetch"),
      `dispatch health failed: could not reach ${endpoint}: Failed to fetch`,
    ],
  ])("fails %s", async (_, call, answer, text) => {
    http.answer(answer);
    expect(message(await call())).toBe(text);
  });

  it("percent-encodes ids as one path segment", async () => {
    http.answer(jsonResponse(200, { ...job, id: "a/b c" }));
    await client().status("a/b c");
    expect(http.requests[0]?.url).toBe(`${endpoint}/jobs/a%2Fb%20c`);
  });

  it.each([
    [{ statuses: [] }, `${endpoint}/jobs`],
    [{ statuses: ["queued", "running"], limit: 5 }, `${endpoint}/jobs?statuses=queued%2Crunning&limit=5`],
    [{ caller: "board", contextId: "c1" }, `${endpoint}/jobs?caller=board&contextId=c1`],
  ])("lists with the query of %j", async (filter, url) => {
    http.answer(jsonResponse(200, [job, { ...job, id: "j2", pushHandle: null, reroute: { from: "a", to: "b", reason: "r" } }]));
    const answer = await client().list(filter);
    expect(answer.ok && answer.value).toHaveLength(2);
    expect(http.requests[0]?.url).toBe(url);
  });

  it("refuses the calls that need the command-line client at once", () => {
    expect(() => client().stats()).toThrow("stats is not available over HTTP, use the CLI client (createClient)");
    expect(http.requests).toHaveLength(0);
  });
});

describe("held sessions", () => {
  const held = { sessionId: "s1", state: "live", turns: 2, resumeSessionId: null };

  it("requires the expected status", async () => {
    http.answer(jsonResponse(200, held));
    expect(await client().postMessage("s1", "hi")).toMatchObject({ ok: false, error: { status: 200, message: "HTTP 200" } });
    expect(http.requests[0]).toMatchObject({ url: `${endpoint}/sessions/s1/messages`, body: '{"text":"hi"}' });
    expect(http.requests[0]?.headers["content-type"]).toBe("application/json");
    http.answer(jsonResponse(202, held));
    expect(await client().postMessage("s1", "hi")).toEqual({ ok: true, value: held });
  });

  it("reads the reason and the resume id of an ended session", async () => {
    http.answer(jsonResponse(410, { error: "session evicted", reason: "evicted", resumeSessionId: null, exitCode: "x" }));
    expect(await client().getSession("s1")).toEqual({
      ok: false,
      error: { status: 410, message: "session evicted", reason: "evicted", resumeSessionId: null },
    });
  });

  it("fails a session answer over the limit with its status, so a rejoin does not wait on it", async () => {
    http.answer(jsonResponse(200, { ...held, tail: "x".repeat(daemonAnswerLimit) }));
    expect(await client().getSession("s1")).toEqual({
      ok: false,
      error: { status: 200, message: "dispatch failed for /sessions/s1: the answer is over 4 MiB" },
    });
  });

  it("fails an unreachable daemon with status 0, and an odd answer with the path", async () => {
    http.answer(new TypeError("connection refused"));
    expect(await client().openSession({})).toEqual({
      ok: false,
      error: { status: 0, message: "dispatch is unreachable: connection refused" },
    });
    http.answer(jsonResponse(200, { sessionId: "s1", state: "sleeping", turns: 0, resumeSessionId: null }));
    expect(await client().closeSession("s1")).toEqual({
      ok: false,
      error: { status: 200, message: "dispatch printed an unrecognised session status for /sessions/s1/close" },
    });
  });
});

describe("the board's dispatch client", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => {
    shell.uninstall();
    vi.unstubAllGlobals();
  });

  it("tells the operator that the daemon is not running when it cannot be reached", async () => {
    vi.stubGlobal("fetch", fakeFetch().answer(new TypeError("Load failed")).fetch);
    const answer = await dispatchHealth();
    expect(answer.ok).toBe(false);
    expect(dispatchErrorText(answer.ok ? null : answer.error)).toBe("the dispatch daemon is not running");
    expect(dispatchErrorText(new Error("job not found: j1"))).toBe("job not found: j1");
    expect(dispatchClient().endpoint).toBe("http://127.0.0.1:9790");
  });

  it("checks the whole health record", async () => {
    vi.stubGlobal("fetch", fakeFetch().answer(jsonResponse(200, { running: true, pid: "12" })).fetch);
    const answer = await dispatchHealth();
    expect(answer.ok || answer.error.message).toBe("dispatch health printed an unrecognised report");
  });
});

describe("a daemon that takes a request and never answers", () => {
  afterEach(() => vi.useRealTimers());
  // No answer at all, or a head and then a body that never ends.
  const silent = (request: { signal: AbortSignal | undefined }) =>
    new Promise<Response>((_, reject) => request.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
  const stalledBody = () => new Response(new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode("[")) }), { status: 200 });

  it.each<[string, (r: { signal: AbortSignal | undefined }) => Promise<Response> | Response]>([
    ["no answer", silent],
    ["an answer whose body never ends", stalledBody],
  ])("fails after the time limit on %s, and the next request is sent and answered", async (_, hang) => {
    vi.useFakeTimers();
    const answered: [boolean, string][] = [];
    http.answer(hang, jsonResponse(200, [job]));
    const c = createDispatchHttpClient({ endpoint, token: "tok", fetch: http.fetch, timeoutMs: 10_000, onAnswer: (a, request) => answered.push([a, request]) });
    const first = c.list();
    const queued = first.then(() => c.list());
    await vi.advanceTimersByTimeAsync(9_999);
    expect(http.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(message(await first)).toBe("dispatch list failed: the dispatch daemon did not answer within 10 s");
    expect(http.requests[0]!.signal?.aborted).toBe(true);
    expect(await queued).toEqual({ ok: true, value: [job] });
    expect(answered).toEqual([
      [false, "list"],
      [true, "list"],
    ]);
  });

  it("fails a held session's request as the daemon being away", async () => {
    vi.useFakeTimers();
    http.answer(silent);
    const c = createDispatchHttpClient({ endpoint, token: "tok", fetch: http.fetch, timeoutMs: 5_000 });
    const answer = c.getSession("s1");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await answer).toEqual({ ok: false, error: { status: 0, message: "the dispatch daemon did not answer within 5 s" } });
  });
});
