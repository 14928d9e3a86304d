import { fakeFetch, type FakeFetch } from "../daemons/testing/fake-fetch";
import { captureError, createTelemetryClient, setAppTelemetry, disabledTelemetry, setTelemetryCommand } from "./client";
import { parseDsn, type ParsedDsn } from "./dsn";
import { rateGate } from "./rate-gate";
import { reportCliFailure, reportHomeProblem, reportSetupFailure, reportUnrecognisedReport, reportUpdateFailure } from "./reporters";
import { recordingTelemetry } from "./testing/recording-telemetry";

const key = "0123456789abcdef0123456789abcdef";
const dsn = (parseDsn(`https://${key}@ingest.example/42`) as { value: ParsedDsn }).value;
const context = {
  roots: { home: "/home/op", orlim: "/home/op/.orlim" },
  build: "abc123",
  release: "orlim@1.6.1+abc123",
};

let http: FakeFetch;
let clock: number;
function liveClient() {
  return createTelemetryClient({ dsn, context, gate: rateGate(), fetch: http.fetch, now: () => clock });
}

// The three lines of the envelope the client sent.
function sent(index = 0) {
  const body = http.requests[index]?.body ?? "";
  expect(body.endsWith("\n")).toBe(true);
  const [header, item, event] = body.trimEnd().split("\n").map((line) => JSON.parse(line) as Record<string, any>);
  return { header: header!, item: item!, event: event! };
}

beforeEach(() => {
  http = fakeFetch().answer(new Response("{}", { status: 200 }));
  clock = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
});

describe("the live client", () => {
  it("sends one envelope with the event, its headers, frames outermost first and tags", async () => {
    const client = liveClient();
    const error = new TypeError("cannot read /home/op/.orlim/tmp/a.json for ops@example.com");
    error.stack = ["TypeError: x", "    at inner (/home/op/.orlim/app/a.js:1:2)", "    at outer (/usr/lib/b.js:3:4)"].join("\n");
    const id = client.capture(error, { app: "board", surface: "board", command: "dispatch" }, "warning", {
      view: "  dispatch\n list ",
      app: "spoofed",
      "bad key!": "x",
      empty: "  ",
    });
    await client.flush();
    expect(id).toMatch(/^[0-9a-f]{32}$/);
    expect(http.requests[0]).toMatchObject({ url: "https://ingest.example/api/42/envelope/", method: "POST" });
    expect(http.requests[0]?.headers).toEqual({
      "content-type": "application/x-sentry-envelope",
      "x-sentry-auth": `Sentry sentry_version=7, sentry_client=orlim-telemetry/0.0.0, sentry_key=${key}`,
    });
    const { header, item, event } = sent();
    expect(header).toEqual({ event_id: id, sent_at: "2026-01-02T03:04:05.678Z" });
    expect(item).toEqual({ type: "event" });
    expect(event).toEqual({
      event_id: id,
      timestamp: clock / 1000,
      level: "warning",
      platform: "javascript",
      release: "orlim@1.6.1+abc123",
      tags: { view: "dispatch list", app: "board", surface: "board", command: "dispatch" },
      exception: {
        values: [
          {
            type: "TypeError",
            value: "cannot read <orlim>/tmp/a.json for <redacted:email>",
            stacktrace: {
              frames: [
                { filename: "<path>", function: "outer", lineno: 3, colno: 4, in_app: false },
                { filename: "<orlim>/app/a.js", function: "inner", lineno: 1, colno: 2, in_app: true },
              ],
            },
          },
        ],
      },
    });
  });

  it("writes up to three causes, and a thrown value that is not an error as NonError", async () => {
    const client = liveClient();
    let error: unknown = "root reason";
    for (const name of ["d", "c", "b", "a"]) error = new Error(name, { cause: error });
    client.capture(error, { app: "board", surface: "board" });
    client.capture({ weird: true }, { app: "board", surface: "board" });
    await client.flush();
    expect(sent(0).event.exception.values[0].value).toBe("a <- caused by Error: b <- caused by Error: c <- caused by Error: d");
    expect(sent(1).event.exception.values[0]).toMatchObject({ type: "NonError", stacktrace: { frames: [] } });
  });

  it("refuses the same failure again within a minute", () => {
    const client = liveClient();
    const error = new Error("same");
    expect(client.capture(error, { app: "board", surface: "board" })).not.toBeNull();
    clock += 59_000;
    expect(client.capture(error, { app: "board", surface: "board" })).toBeNull();
    clock += 1_000;
    expect(client.capture(error, { app: "board", surface: "board" })).not.toBeNull();
  });

  it.each([
    ["120", 120_000],
    ["Wed, 21 Oct 2026 07:28:00 GMT", 60_000],
    [null, 60_000],
  ])("pauses after a 429 with Retry-After %j for %i ms from the capture", async (retryAfter, pause) => {
    http.answer(new Response("", { status: 429, headers: retryAfter === null ? {} : { "Retry-After": retryAfter } }));
    const client = liveClient();
    const start = clock;
    client.capture(new Error("first"), { app: "board", surface: "board" });
    await client.flush();
    clock = start + pause - 1;
    expect(client.capture(new Error("second"), { app: "board", surface: "board" })).toBeNull();
    clock = start + pause;
    expect(client.capture(new Error("third"), { app: "board", surface: "board" })).not.toBeNull();
  });

  it("knows which reports the service accepted", async () => {
    http.answer(new Response("", { status: 200 }), new Response("", { status: 500 }));
    const client = liveClient();
    const first = client.capture(new Error("a"), { app: "board", surface: "board" })!;
    const second = client.capture(new Error("b"), { app: "board", surface: "board" })!;
    await client.flush();
    expect([client.wasAccepted(first), client.wasAccepted(second)]).toEqual([true, false]);
  });

  it("stops waiting for sends at the flush time-out", async () => {
    vi.useFakeTimers();
    try {
      http.answer(() => new Promise<Response>(() => {}));
      const client = liveClient();
      client.capture(new Error("hangs"), { app: "board", surface: "board" });
      let flushed = false;
      void client.flush(500).then(() => (flushed = true));
      await vi.advanceTimersByTimeAsync(499);
      expect(flushed).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(flushed).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("captureError and the reporters", () => {
  let telemetry: ReturnType<typeof recordingTelemetry>;
  beforeEach(() => {
    telemetry = recordingTelemetry();
    setAppTelemetry(telemetry);
    setTelemetryCommand("boot");
  });
  afterEach(() => setAppTelemetry(disabledTelemetry));

  it("scopes a capture to the current view unless it names a command", () => {
    captureError(new Error("a"));
    setTelemetryCommand("dispatch");
    captureError(new Error("b"), undefined, "warning");
    captureError(new Error("c"), "board");
    expect(telemetry.captures.map((c) => [c.scope.command, c.severity])).toEqual([
      ["boot", "error"],
      ["dispatch", "warning"],
      ["board", "error"],
    ]);
    expect(captureError(new Error("d"), "x", "error", disabledTelemetry)).toBeNull();
  });

  it.each([
    ["provision", "error"],
    ["configureDistro", "error"],
    ["installWsl", "warning"],
    ["authorize", "warning"],
    ["somethingElse", "error"],
  ])("reports a failed setup step %s as %s with a frame of its own", (step, severity) => {
    reportSetupFailure(step, "plain text failure");
    const [capture] = telemetry.captures;
    expect(capture).toMatchObject({ severity, scope: { command: `setup:${step}` }, tags: { setup_step: step } });
    expect(capture?.error).toMatchObject({ name: `SetupFailure:${step}`, message: `board setup ${step} failed` });
    expect((capture?.error as Error).stack).toBe(
      `SetupFailure:${step}: board setup ${step} failed\n    at setupStep (board/setup/${step}:1:1)`,
    );
  });

  it("keeps a failed step's own stack when the failure has one", () => {
    const failure = new Error("disk full");
    reportSetupFailure("provision", failure);
    expect((telemetry.captures[0]?.error as Error).stack).toBe(failure.stack);
    expect((telemetry.captures[0]?.error as Error).cause).toBe(failure);
  });

  it.each([
    [{ kind: "unavailable", reason: "no distro" } as const, "warning"],
    [{ kind: "homeMissing", distro: "U", linuxHome: "/h", windowsHome: "\\\\w" } as const, "warning"],
    [{ kind: "unrecognised" } as const, "error"],
  ])("reports the home problem %j as %s", (problem, severity) => {
    const reporter = recordingTelemetry();
    reportHomeProblem(problem, { reporter });
    expect(telemetry.captures).toHaveLength(0);
    expect(reporter.captures[0]).toMatchObject({
      severity,
      scope: { command: `home:${problem.kind}` },
      tags: { home_problem: problem.kind },
      error: { name: `HomeProblem:${problem.kind}`, message: "board could not resolve its orlim home" },
    });
    expect((reporter.captures[0]?.error as Error).cause).toBe(problem.kind === "unavailable" ? "no distro" : undefined);
  });

  it.each([
    ["check", "warning"],
    ["download", "warning"],
    ["install", "error"],
    ["relaunch", "error"],
  ])("reports a failed update %s as %s", (stage, severity) => {
    reportUpdateFailure(stage, new Error("offline"));
    expect(telemetry.captures[0]).toMatchObject({ severity, scope: { command: `update:${stage}` } });
    expect(telemetry.captures[0]?.error).toMatchObject({ name: `UpdateFailure:${stage}`, message: `board update ${stage} failed` });
  });

  it("reports program failures and refused reports as warnings under their label", () => {
    reportCliFailure("dispatch list", new Error("spawn failed"));
    reportUnrecognisedReport("dispatch list", "dispatch list printed an unrecognised report (exit 0)");
    expect(telemetry.captures.map((c) => [c.scope.command, c.severity, (c.error as Error).name, (c.error as Error).message])).toEqual([
      ["dispatch list", "warning", "Error", "failed to run dispatch list"],
      ["dispatch list", "warning", "UnrecognisedReport", "dispatch list printed an unrecognised report (exit 0)"],
    ]);
    expect((telemetry.captures[1]?.error as Error).stack).toContain("    at shapeRefusal (board/cli-shape/dispatch list:1:1)");
  });

  it("never lets a failing client disturb the caller", () => {
    setAppTelemetry({
      ...disabledTelemetry,
      capture: () => {
        throw new Error("broken");
      },
    });
    expect(() => reportCliFailure("x", new Error("y"))).not.toThrow();
    expect(captureError(new Error("z"))).toBeNull();
  });
});
