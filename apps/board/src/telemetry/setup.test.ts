// @vitest-environment jsdom
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { fakeFetch } from "../daemons/testing/fake-fetch";
import { appTelemetry, captureError, disabledTelemetry, setAppTelemetry } from "./client";
import { installWindowErrorHooks, setupTelemetry } from "./setup";
import { recordingTelemetry } from "./testing/recording-telemetry";

const dsn = "https://0123456789abcdef0123456789abcdef@ingest.example/42";
const crashDir = "/home/op/.orlim/crash";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell().reply("orlim_telemetry_consent", null).dir(crashDir);
});
afterEach(() => {
  shell.uninstall();
  setAppTelemetry(disabledTelemetry);
});

describe("setupTelemetry", () => {
  it.each([
    ["the operator opted out", { consent: " OFF ", dsn, buildId: "abc123" }],
    ["the build has no report address", { consent: null, dsn: "", buildId: "abc123" }],
    ["a development build without an opt-in", { consent: null, dsn, buildId: "dev" }],
  ])("stays disabled when %s", async (_, { consent, ...options }) => {
    shell.reply("orlim_telemetry_consent", consent);
    const http = fakeFetch().answer(new Response("", { status: 200 }));
    const client = await setupTelemetry({ ...options, fetch: http.fetch });
    expect(client.enabled).toBe(false);
    expect(appTelemetry()).toBe(client);
    expect(captureError(new Error("x"))).toBeNull();
    expect(http.requests).toHaveLength(0);
  });

  it("warns and stays disabled with a malformed report address", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const client = await setupTelemetry({ dsn: "ftp://key@host/1", buildId: "abc123" });
    expect(client.enabled).toBe(false);
    expect(warn).toHaveBeenCalledWith("orlim-telemetry: crash reporting disabled, malformed DSN (unsupported protocol ftp:)");
  });

  it("reports by default in a release build and drains the crash folder", async () => {
    shell.file(`${crashDir}/${Date.now()}-0.json`, JSON.stringify({ location: "src/a.cpp:1:1", message: "m", thread: "t", version: "1.6.1" }));
    const http = fakeFetch().answer(new Response("", { status: 200 }));
    const client = await setupTelemetry({ dsn, buildId: "abc123", version: "1.6.1", fetch: http.fetch });
    expect(client.enabled).toBe(true);
    expect(http.requests).toHaveLength(1);
    expect(http.requests[0]?.body).toContain('"release":"orlim@1.6.1+abc123"');
    expect(http.requests[0]?.body).toContain('"command":"panic"');
    expect([...shell.files.keys()]).toEqual([]);
  });

  it("opts in a development build on request, and survives a refused consent call", async () => {
    shell.reply("orlim_telemetry_consent", "yes");
    expect((await setupTelemetry({ dsn, buildId: "dev", fetch: fakeFetch().fetch })).enabled).toBe(true);
    shell.refuse("orlim_telemetry_consent", "not granted").refuse("plugin:path|resolve_directory", "no home");
    const client = await setupTelemetry({ dsn, buildId: "abc", fetch: fakeFetch().fetch });
    expect(client.enabled).toBe(true);
    expect(shell.callsOf("plugin:fs|read_dir")).toHaveLength(1);
  });
});

describe("installWindowErrorHooks", () => {
  it("captures window errors and unhandled rejections under their own commands", () => {
    const telemetry = recordingTelemetry();
    setAppTelemetry(telemetry);
    // A target of its own, so the test runner's own window listeners stay out of it.
    const target = new EventTarget();
    const remove = installWindowErrorHooks(target as Window);
    const thrown = new Error("boom");
    target.dispatchEvent(new ErrorEvent("error", { error: thrown, message: "boom" }));
    target.dispatchEvent(new ErrorEvent("error", { message: "Script error." }));
    target.dispatchEvent(new ErrorEvent("error", {}));
    target.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: "rejected text" }));
    remove();
    target.dispatchEvent(new ErrorEvent("error", { error: thrown }));

    expect(telemetry.captures.map((c) => [c.scope.command, c.severity])).toEqual([
      ["window.error", "error"],
      ["window.error", "error"],
      ["window.error", "error"],
      ["window.unhandledrejection", "error"],
    ]);
    expect(telemetry.captures[0]?.error).toBe(thrown);
    expect((telemetry.captures[1]?.error as Error).message).toBe("Script error.");
    expect((telemetry.captures[2]?.error as Error).message).toBe("window error");
    expect(telemetry.captures[3]?.error).toBe("rejected text");
  });
});
