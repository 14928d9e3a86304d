// @vitest-environment jsdom
import { fakeFetch } from "../daemons/testing/fake-fetch";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { createTelemetryClient, disabledTelemetry, type TelemetryClient } from "./client";
import { CRASH_RETENTION_MS, crashError, drainCrashReports } from "./crash-drain";
import { parseDsn, type ParsedDsn } from "./dsn";
import { rateGate } from "./rate-gate";
import { recordingTelemetry } from "./testing/recording-telemetry";

const dir = "/home/op/.orlim/crash";
const now = Date.UTC(2026, 4, 1);
const day = 24 * 60 * 60 * 1000;
const crash = (location: string) => JSON.stringify({ location, message: "index out of range", thread: "main", version: "1.6.1" });

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell().dir(dir);
});
afterEach(() => shell.uninstall());

const left = () => [...shell.files.keys()].map((p) => p.slice(dir.length + 1)).sort();

describe("drainCrashReports", () => {
  it("reports the ten newest, keeps the two oldest for later, and removes expired files unread", async () => {
    const names = Array.from({ length: 12 }, (_, i) => `${now - day + i}-0.json`);
    names.forEach((name, i) => shell.file(`${dir}/${name}`, crash(`src/lib/a.cpp:${i}:1`)));
    const old = `${now - 15 * day}-0.json`;
    shell.file(`${dir}/${old}`, crash("src/lib/old.cpp:1:1"));
    shell.file(`${dir}/notes.txt`, "x");
    const client = recordingTelemetry();

    const result = await drainCrashReports(client, dir, { now: () => now });

    expect(result.expired).toEqual([old]);
    expect(result.discarded).toEqual([]);
    expect(result.reported).toEqual(names.slice(2));
    expect(result.kept).toEqual(names.slice(0, 2));
    expect(left()).toEqual([...names.slice(0, 2), "notes.txt"].sort());
    expect(client.captures).toHaveLength(10);
    expect(client.captures[0]).toMatchObject({ severity: "fatal", scope: { app: "board", command: "panic" } });
    expect(client.captures[0]?.scope.surface).not.toBe("board");
    expect(shell.callsOf("plugin:fs|read_text_file").map((a) => a.path)).not.toContain(`${dir}/${old}`);
  });

  it("removes files that are not crash reports as discarded", async () => {
    shell.file(`${dir}/${now}-0.json`, "{ not json").file(`${dir}/${now}-1.json`, '{"message":"m"}');
    const client = recordingTelemetry();
    const result = await drainCrashReports(client, dir, { now: () => now });
    expect(result.discarded).toEqual([`${now}-0.json`, `${now}-1.json`]);
    expect(left()).toEqual([]);
    expect(client.captures).toHaveLength(0);
  });

  it("with reporting disabled removes only expired files and reads nothing", async () => {
    shell.file(`${dir}/${now - 20 * day}-1.json`, crash("x:1:1")).file(`${dir}/${now}-2.json`, crash("y:1:1"));
    const result = await drainCrashReports(disabledTelemetry, dir, { now: () => now });
    expect(result).toEqual({ reported: [], expired: [`${now - 20 * day}-1.json`], discarded: [], kept: [`${now}-2.json`] });
    expect(shell.callsOf("plugin:fs|read_text_file")).toHaveLength(0);
  });

  it("keeps a file whose report the service did not accept, and one the gate refused", async () => {
    const key = "0123456789abcdef0123456789abcdef";
    const dsn = (parseDsn(`https://${key}@ingest.example/1`) as { value: ParsedDsn }).value;
    const http = fakeFetch().answer(new Response("", { status: 503 }), new Response("", { status: 200 }));
    const client: TelemetryClient = createTelemetryClient({
      dsn,
      context: { roots: { home: "/home/op", orlim: "/home/op/.orlim" }, build: "b", release: "r" },
      gate: rateGate(),
      fetch: http.fetch,
      now: () => now,
    });
    shell
      .file(`${dir}/${now}-0.json`, crash("src/a.cpp:1:1"))
      .file(`${dir}/${now}-1.json`, crash("src/b.cpp:1:1"))
      .file(`${dir}/${now}-2.json`, crash("src/b.cpp:1:1"));

    const result = await drainCrashReports(client, dir, { now: () => now });

    expect(result.reported).toEqual([`${now}-1.json`]);
    expect(result.kept).toEqual([`${now}-2.json`, `${now}-0.json`]);
    expect(left()).toEqual([`${now}-0.json`, `${now}-2.json`]);
  });

  it("answers an empty result when the folder cannot be listed", async () => {
    shell.uninstall();
    expect(await drainCrashReports(recordingTelemetry(), "/nowhere")).toEqual({
      reported: [],
      expired: [],
      discarded: [],
      kept: [],
    });
  });

  it("keeps unreadable files and never expires names without a time", async () => {
    shell.file(`${dir}/${now}-0.json`, crash("a:1:1")).file(`${dir}/manual.json`, crash("b:2:2"));
    const result = await drainCrashReports(recordingTelemetry(), dir, {
      now: () => now + 100 * CRASH_RETENTION_MS,
      read: async (path) => {
        if (path.endsWith("manual.json")) throw new Error("permission denied");
        return crash("a:1:1");
      },
    });
    expect(result).toEqual({ reported: [], expired: [`${now}-0.json`], discarded: [], kept: ["manual.json"] });
  });
});

describe("crashError", () => {
  it("carries the crash's place as its only frame", () => {
    const error = crashError({ location: "src/lib/run.cpp:12:5", message: "boom", thread: "ctx", version: "1.6.1" });
    expect(error.message).toBe("boom (thread ctx, shell 1.6.1)");
    expect(error.stack).toBe(`${error.name}: boom (thread ctx, shell 1.6.1)\n    at panic (src/lib/run.cpp:12:5)`);
  });
});
